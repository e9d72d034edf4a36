// The few socket calls of the knock worker, the knock client and the tests:
// one blocking UDP socket over IPv4, IPv6 or both, a bounded wait, a receive,
// one send, and the lookup of a host's address.
// Addresses and ports are in host byte order here; the shim converts them.
#ifndef DADERI_NET_SOCKET_SHIM_H
#define DADERI_NET_SOCKET_SHIM_H

#include <cstddef>
#include <cstdint>

#include "net_address.h"

// A socket of the platform (SOCKET on Windows, a descriptor elsewhere).
typedef uintptr_t ShimSocket;
constexpr ShimSocket kInvalidSocket = ~static_cast<ShimSocket>(0);

constexpr uint32_t kAnyAddress = 0;              // INADDR_ANY
constexpr uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1

// Starts the socket layer for the process (Windows Sockets 2.2) and ends it;
// the program entry and test mains call these, the worker never does.
bool StartSocketLayer();
void StopSocketLayer();

// A new blocking UDP socket (AF_INET, SOCK_DGRAM, IPPROTO_UDP) that no child
// process inherits, or kInvalidSocket; no socket options are set.
ShimSocket OpenUdpSocket();
// A new blocking UDP socket of one family, as OpenUdpSocket makes one.
ShimSocket OpenUdpSocketOf(bool ipv6);
// A new IPv6 UDP socket with IPv6-only switched off, so that bound to "::"
// it receives IPv4 datagrams too (their senders as mapped addresses, which
// the receive functions below give back as IPv4); kInvalidSocket where the
// system has no IPv6 or cannot take both families on one socket.
ShimSocket OpenDualStackUdpSocket();
// Binds to address:port; false on failure (LastSocketError tells why).
bool BindUdpSocket(ShimSocket socket, uint32_t address, uint16_t port);
// Binds to address:port of either family; an IPv4 address on an IPv6 socket
// is bound as its mapped form.
bool BindUdpSocketTo(ShimSocket socket, bool socketIsIPv6, const NetAddress& address,
                     uint16_t port);
// Waits until the socket is readable: 1 readable, 0 time-out, -1 error.
int WaitReadable(ShimSocket socket, int32_t milliseconds);
// Receives one datagram into buffer. Returns its length, or 0 or less for an
// empty datagram, a failure, and a datagram longer than size, which is dropped
// whole on every platform. The sender's address is written to *sender.
int32_t ReceiveDatagram(ShimSocket socket, char* buffer, int32_t size, uint32_t* sender);
// Receives one datagram as ReceiveDatagram does if one is already waiting,
// and never blocks: kNothingWaiting when the queue is empty.
constexpr int32_t kNothingWaiting = -2;
int32_t ReceiveWaitingDatagram(ShimSocket socket, char* buffer, int32_t size, uint32_t* sender);
// The same two receives on a socket of either family.
int32_t ReceiveDatagramFrom(ShimSocket socket, char* buffer, int32_t size, NetAddress* sender);
int32_t ReceiveWaitingDatagramFrom(ShimSocket socket, char* buffer, int32_t size,
                                   NetAddress* sender);
// Sends one datagram to an address of either family (an IPv4 one mapped on an
// IPv6 socket); true when the whole of it was handed to the system.
bool SendDatagramTo(ShimSocket socket, bool socketIsIPv6, const NetAddress& address,
                    uint16_t port, const char* data, int32_t length);
// Sends one datagram; true when the whole of it was handed to the system.
bool SendDatagram(ShimSocket socket, uint32_t address, uint16_t port, const char* data,
                  int32_t length);
// The local port a bound socket has (useful after binding port 0), or 0.
uint16_t LocalPort(ShimSocket socket);
void CloseUdpSocket(ShimSocket socket);
// The socket layer's last error code of this thread (WSAGetLastError, errno).
int LastSocketError();

// The first IPv4 address of host (a name or a dotted address), in host byte
// order; false when there is none. The socket layer must be started.
bool ResolveIPv4(const char* host, uint32_t* address);
// The first address of host (a name or an address's text) in one family;
// false when it has none there. The socket layer must be started.
bool ResolveHostAddress(const char* host, bool ipv6, NetAddress* address);

#endif
