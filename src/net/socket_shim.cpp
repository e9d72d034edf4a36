/*
 * Provides the IPv4-only calls by converting host-order numbers to NetAddress and back around the
 * family-neutral calls.
 */
#include "socket_shim.h"

// The IPv4 forms of the calls, for IPv4 sockets.
bool BindUdpSocket(ShimSocket socket, uint32_t address, uint16_t port) {
  return BindUdpSocketTo(socket, false, IPv4NetAddress(address), port);
}

int32_t ReceiveDatagram(ShimSocket socket, char* buffer, int32_t size, uint32_t* sender) {
  NetAddress from;
  int32_t length = ReceiveDatagramFrom(socket, buffer, size, &from);
  // The sender is written only when a datagram arrived. IPv4Value gives 0 for an IPv6 sender that
  // is not mapped.
  if (length > 0) *sender = IPv4Value(from);
  return length;
}

int32_t ReceiveWaitingDatagram(ShimSocket socket, char* buffer, int32_t size, uint32_t* sender) {
  NetAddress from;
  int32_t length = ReceiveWaitingDatagramFrom(socket, buffer, size, &from);
  if (length > 0) *sender = IPv4Value(from);
  return length;
}

bool SendDatagram(ShimSocket socket, uint32_t address, uint16_t port, const char* data,
                  int32_t length) {
  return SendDatagramTo(socket, false, IPv4NetAddress(address), port, data, length);
}
