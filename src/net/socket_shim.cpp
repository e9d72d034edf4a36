#include "socket_shim.h"

// Written by hand rather than with inet_ntoa, whose buffer is shared between
// threads on some systems; the text is the same.
void FormatIPv4(uint32_t address, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  char full[16];
  size_t used = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned part = (address >> shift) & 0xFFu;
    if (part >= 100) full[used++] = static_cast<char>('0' + part / 100);
    if (part >= 10) full[used++] = static_cast<char>('0' + part / 10 % 10);
    full[used++] = static_cast<char>('0' + part % 10);
    if (shift > 0) full[used++] = '.';
  }
  size_t kept = used < size - 1 ? used : size - 1;
  for (size_t i = 0; i < kept; ++i) text[i] = full[i];
  text[kept] = '\0';
}

bool ParseIPv4(const char* text, size_t length, uint32_t* address) {
  if (text == nullptr || length > 15) return false;
  const char* p = text;
  const char* end = text + length;
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && (p == end || *p++ != '.')) return false;
    const char* digits = p;
    unsigned number = 0;
    for (; p != end && *p >= '0' && *p <= '9' && p - digits < 3; ++p)
      number = number * 10 + static_cast<unsigned>(*p - '0');
    size_t count = static_cast<size_t>(p - digits);
    if (count == 0 || (count > 1 && digits[0] == '0') || number > 255) return false;
    value = (value << 8) | number;
  }
  if (p != end) return false;
  *address = value;
  return true;
}

// The IPv4 forms of the calls, for IPv4 sockets.
bool BindUdpSocket(ShimSocket socket, uint32_t address, uint16_t port) {
  return BindUdpSocketTo(socket, false, IPv4NetAddress(address), port);
}

int32_t ReceiveDatagram(ShimSocket socket, char* buffer, int32_t size, uint32_t* sender) {
  NetAddress from;
  int32_t length = ReceiveDatagramFrom(socket, buffer, size, &from);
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
