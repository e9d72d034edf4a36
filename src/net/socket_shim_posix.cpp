#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "socket_address.h"
#include "socket_shim.h"

namespace {

int Descriptor(ShimSocket socket) { return static_cast<int>(socket); }

}  // namespace

bool StartSocketLayer() { return true; }
void StopSocketLayer() {}

ShimSocket OpenUdpSocket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? kInvalidSocket : static_cast<ShimSocket>(fd);
}

bool BindUdpSocket(ShimSocket socket, uint32_t address, uint16_t port) {
  sockaddr_in a = MakeAddress(address, port);
  return ::bind(Descriptor(socket), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// poll rather than select: a descriptor above FD_SETSIZE must not overflow
// the wait set.
int WaitReadable(ShimSocket socket, int32_t milliseconds) {
  pollfd p;
  p.fd = Descriptor(socket);
  p.events = POLLIN;
  p.revents = 0;
  int result = ::poll(&p, 1, milliseconds);
  if (result < 0) return -1;
  return result > 0 && (p.revents & POLLIN) ? 1 : 0;
}

namespace {

// MSG_TRUNC makes Linux return the datagram's real length, so one longer than
// the buffer is seen and dropped, as Windows reports it with WSAEMSGSIZE.
int32_t Receive(ShimSocket socket, char* buffer, int32_t size, uint32_t* sender, int flags) {
  sockaddr_in from;
  socklen_t fromLength = sizeof from;
  ssize_t received = ::recvfrom(Descriptor(socket), buffer, static_cast<size_t>(size),
                                MSG_TRUNC | flags, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (received < 0 && (flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK))
    return kNothingWaiting;
  if (received <= 0) return received < 0 ? -1 : 0;
  if (received > size) {
    errno = EMSGSIZE;
    return -1;
  }
  *sender = ntohl(from.sin_addr.s_addr);
  return static_cast<int32_t>(received);
}

}  // namespace

int32_t ReceiveDatagram(ShimSocket socket, char* buffer, int32_t size, uint32_t* sender) {
  return Receive(socket, buffer, size, sender, 0);
}

int32_t ReceiveWaitingDatagram(ShimSocket socket, char* buffer, int32_t size, uint32_t* sender) {
  return Receive(socket, buffer, size, sender, MSG_DONTWAIT);
}

bool SendDatagram(ShimSocket socket, uint32_t address, uint16_t port, const char* data,
                  int32_t length) {
  sockaddr_in to = MakeAddress(address, port);
  ssize_t sent = ::sendto(Descriptor(socket), data, static_cast<size_t>(length), 0,
                          reinterpret_cast<sockaddr*>(&to), sizeof to);
  return sent == length;
}

uint16_t LocalPort(ShimSocket socket) {
  sockaddr_in a;
  socklen_t length = sizeof a;
  if (::getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  return ntohs(a.sin_port);
}

void CloseUdpSocket(ShimSocket socket) {
  if (socket != kInvalidSocket) ::close(Descriptor(socket));
}

int LastSocketError() { return errno; }
