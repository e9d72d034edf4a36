/*
 * Implements the shim with POSIX sockets, where the ShimSocket value is the descriptor and the
 * socket layer needs no start or stop. Both receives go through Receive, which differs between
 * them only in MSG_DONTWAIT. Bind and send build their addresses with MakeAnyAddress, so one
 * socket can serve either family.
 */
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

ShimSocket OpenUdpSocket() { return OpenUdpSocketOf(false); }

ShimSocket OpenUdpSocketOf(bool ipv6) {
  // SOCK_CLOEXEC closes the descriptor across exec, so no child process keeps it.
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? kInvalidSocket : static_cast<ShimSocket>(fd);
}

ShimSocket OpenDualStackUdpSocket() {
  ShimSocket s = OpenUdpSocketOf(true);
  if (s == kInvalidSocket) return s;
  int off = 0;
  if (::setsockopt(Descriptor(s), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) {
    // errno is saved around the close so LastSocketError still reports why setsockopt failed.
    int error = errno;
    CloseUdpSocket(s);
    errno = error;
    return kInvalidSocket;
  }
  return s;
}

bool BindUdpSocketTo(ShimSocket socket, bool socketIsIPv6, const NetAddress& address,
                     uint16_t port) {
  sockaddr_storage a;
  int length = MakeAnyAddress(address, port, socketIsIPv6, &a);
  return ::bind(Descriptor(socket), reinterpret_cast<sockaddr*>(&a),
                static_cast<socklen_t>(length)) == 0;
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
  // Events without POLLIN, such as POLLERR alone, count as not readable and give 0.
  return result > 0 && (p.revents & POLLIN) ? 1 : 0;
}

namespace {

// MSG_TRUNC makes Linux return the datagram's real length, so one longer than
// the buffer is seen and dropped, as Windows reports it with WSAEMSGSIZE.
int32_t Receive(ShimSocket socket, char* buffer, int32_t size, NetAddress* sender, int flags) {
  sockaddr_storage from;
  socklen_t fromLength = sizeof from;
  ssize_t received = ::recvfrom(Descriptor(socket), buffer, static_cast<size_t>(size),
                                MSG_TRUNC | flags, reinterpret_cast<sockaddr*>(&from), &fromLength);
  // Only the non-blocking call turns an empty queue into kNothingWaiting; a blocking call that
  // fails returns -1.
  if (received < 0 && (flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK))
    return kNothingWaiting;
  if (received <= 0) return received < 0 ? -1 : 0;
  // With MSG_TRUNC, a 1500-byte datagram read into a 512-byte buffer returns 1500. The datagram
  // has already left the queue, so it is dropped and -1 is returned with errno set to EMSGSIZE.
  if (received > size) {
    errno = EMSGSIZE;
    return -1;
  }
  // A sender of an unknown family is reported as 0.0.0.0.
  if (!ReadSocketAddress(from, sender, nullptr)) *sender = IPv4NetAddress(0);
  return static_cast<int32_t>(received);
}

}  // namespace

int32_t ReceiveDatagramFrom(ShimSocket socket, char* buffer, int32_t size, NetAddress* sender) {
  return Receive(socket, buffer, size, sender, 0);
}

int32_t ReceiveWaitingDatagramFrom(ShimSocket socket, char* buffer, int32_t size,
                                   NetAddress* sender) {
  return Receive(socket, buffer, size, sender, MSG_DONTWAIT);
}

bool SendDatagramTo(ShimSocket socket, bool socketIsIPv6, const NetAddress& address,
                    uint16_t port, const char* data, int32_t length) {
  sockaddr_storage to;
  int toLength = MakeAnyAddress(address, port, socketIsIPv6, &to);
  ssize_t sent = ::sendto(Descriptor(socket), data, static_cast<size_t>(length), 0,
                          reinterpret_cast<sockaddr*>(&to), static_cast<socklen_t>(toLength));
  // A partial send counts as a failure.
  return sent == length;
}

uint16_t LocalPort(ShimSocket socket) {
  sockaddr_storage a;
  socklen_t length = sizeof a;
  if (::getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  NetAddress ignored;
  uint16_t port = 0;
  return ReadSocketAddress(a, &ignored, &port) ? port : 0;
}

void CloseUdpSocket(ShimSocket socket) {
  if (socket != kInvalidSocket) ::close(Descriptor(socket));
}

int LastSocketError() { return errno; }
