// Feeds arbitrary file contents to the whitelist file reader, and checks
// what it hands on: a terminated token of at most 127 characters, the
// address check, and the log form of the token.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "whitelist_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  FILE* file = fmemopen(&bytes[0], size, "rb");
  if (file == nullptr) return 0;
  WhitelistPair pair;
  while (ReadWhitelistPair(file, &pair)) {
    if (pair.length > 127 || pair.address[pair.length] != '\0') __builtin_trap();
    if (IsLenientDottedIPv4(pair)) {
      // Only digits and dots may ever reach a command line.
      if (strspn(pair.address, "0123456789.") != pair.length || pair.length > 15) __builtin_trap();
    }
    std::string shown = PrintableToken(pair);
    if (shown.size() > 51) __builtin_trap();
    for (char c : shown)
      if (c <= ' ' || c >= 0x7F) __builtin_trap();
  }
  fclose(file);
  return 0;
}
