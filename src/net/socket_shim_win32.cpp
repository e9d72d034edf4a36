/*
 * Implements the shim with Winsock, where the ShimSocket value holds the SOCKET. Bind and send
 * build their addresses through MakeAnyAddress. The non-blocking receive is a zero-time wait
 * followed by the blocking receive.
 */
#include "socket_address.h"
#include "socket_shim.h"

namespace {

SOCKET Handle(ShimSocket socket) { return static_cast<SOCKET>(socket); }

}  // namespace

bool StartSocketLayer() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void StopSocketLayer() { WSACleanup(); }

// A socket handle is inheritable unless asked otherwise; a firewall tool
// started meanwhile would keep the knock port bound after the worker closed
// it. Systems before Windows 7 SP1 refuse the flag: clear it afterwards there.
ShimSocket OpenUdpSocket() { return OpenUdpSocketOf(false); }

ShimSocket OpenUdpSocketOf(bool ipv6) {
  const int family = ipv6 ? AF_INET6 : AF_INET;
  SOCKET s = WSASocketA(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  // WSAEINVAL is taken as the flag being refused. A plain socket is then made, and inheritance is
  // switched off on its handle.
  if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
    s = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET)
      SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  }
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<ShimSocket>(s);
}

ShimSocket OpenDualStackUdpSocket() {
  ShimSocket s = OpenUdpSocketOf(true);
  if (s == kInvalidSocket) return s;
  DWORD off = 0;
  if (::setsockopt(Handle(s), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off),
                   sizeof off) != 0) {
    // The error is saved and restored around closesocket so LastSocketError reports the setsockopt
    // failure.
    int error = WSAGetLastError();
    CloseUdpSocket(s);
    WSASetLastError(error);
    return kInvalidSocket;
  }
  return s;
}

bool BindUdpSocketTo(ShimSocket socket, bool socketIsIPv6, const NetAddress& address,
                     uint16_t port) {
  sockaddr_storage a;
  int length = MakeAnyAddress(address, port, socketIsIPv6, &a);
  return ::bind(Handle(socket), reinterpret_cast<sockaddr*>(&a), length) == 0;
}

int WaitReadable(ShimSocket socket, int32_t milliseconds) {
  fd_set readSet;
  FD_ZERO(&readSet);
  FD_SET(Handle(socket), &readSet);
  timeval timeout;
  // Milliseconds are split into seconds and microseconds: 1500 gives 1 s and 500000 µs.
  timeout.tv_sec = milliseconds / 1000;
  timeout.tv_usec = (milliseconds % 1000) * 1000;
  // Winsock ignores select's first argument, so 0 is passed.
  int result = ::select(0, &readSet, nullptr, nullptr, &timeout);
  if (result == SOCKET_ERROR) return -1;
  return result > 0 && FD_ISSET(Handle(socket), &readSet) ? 1 : 0;
}

// A datagram longer than the buffer fails with WSAEMSGSIZE and is gone.
int32_t ReceiveDatagramFrom(ShimSocket socket, char* buffer, int32_t size, NetAddress* sender) {
  sockaddr_storage from;
  int fromLength = sizeof from;
  int received = ::recvfrom(Handle(socket), buffer, size, 0, reinterpret_cast<sockaddr*>(&from),
                            &fromLength);
  // A datagram longer than size also ends up here as SOCKET_ERROR, giving -1.
  if (received <= 0) return received < 0 ? -1 : 0;
  // A sender of an unknown family is reported as 0.0.0.0.
  if (!ReadSocketAddress(from, sender, nullptr)) *sender = IPv4NetAddress(0);
  return received;
}

// The knock socket stays blocking (Winsock has no per-call flag for this), so
// a zero wait asks first.
int32_t ReceiveWaitingDatagramFrom(ShimSocket socket, char* buffer, int32_t size,
                                   NetAddress* sender) {
  // A time-out and a wait error both give kNothingWaiting.
  if (WaitReadable(socket, 0) != 1) return kNothingWaiting;
  return ReceiveDatagramFrom(socket, buffer, size, sender);
}

bool SendDatagramTo(ShimSocket socket, bool socketIsIPv6, const NetAddress& address,
                    uint16_t port, const char* data, int32_t length) {
  sockaddr_storage to;
  int toLength = MakeAnyAddress(address, port, socketIsIPv6, &to);
  int sent = ::sendto(Handle(socket), data, length, 0, reinterpret_cast<sockaddr*>(&to), toLength);
  // A partial send counts as a failure.
  return sent == length;
}

uint16_t LocalPort(ShimSocket socket) {
  sockaddr_storage a;
  int length = sizeof a;
  if (::getsockname(Handle(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  NetAddress ignored;
  uint16_t port = 0;
  return ReadSocketAddress(a, &ignored, &port) ? port : 0;
}

void CloseUdpSocket(ShimSocket socket) {
  if (socket != kInvalidSocket) ::closesocket(Handle(socket));
}

int LastSocketError() { return WSAGetLastError(); }
