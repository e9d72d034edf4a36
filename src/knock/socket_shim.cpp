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
