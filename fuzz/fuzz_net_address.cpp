// Feeds arbitrary texts, in a buffer of their own size so that a read past
// them is caught, to both address readers, and checks that one address has
// one text: whatever the strict reader takes is exactly what the formatter
// writes for it, and whatever the lenient reader takes, formatted, reads back
// strictly as the same address. The /64 text names the address's network.
#include <cstdint>
#include <cstring>
#include <vector>

#include "net_address.h"

namespace {

void CheckNetworkText(const NetAddress& address) {
  char network[kPrefixTextSize];
  FormatNetwork64(address, network, sizeof network);
  size_t length = strlen(network);
  if (!address.isIPv6) {
    char text[kAddressTextSize];
    FormatAddress(address, text, sizeof text);
    if (strcmp(text, network) != 0) __builtin_trap();
    return;
  }
  if (length < 4 || strcmp(network + length - 3, "/64") != 0) __builtin_trap();
  NetAddress prefix;
  if (!ParseAddress(network, length - 3, &prefix) || !prefix.isIPv6) __builtin_trap();
  NetAddress expected = address;
  memset(expected.bytes + 8, 0, 8);
  if (!SameAddress(prefix, expected)) __builtin_trap();
}

void CheckFormatsBack(const char* text, size_t length, const NetAddress& address) {
  char formatted[kAddressTextSize];
  FormatAddress(address, formatted, sizeof formatted);
  if (strlen(formatted) != length || memcmp(formatted, text, length) != 0) __builtin_trap();
}

void CheckReadsBackStrictly(const NetAddress& address) {
  char formatted[kAddressTextSize];
  FormatAddress(address, formatted, sizeof formatted);
  NetAddress again;
  if (!ParseAddress(formatted, strlen(formatted), &again) || !SameAddress(again, address))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> source(data, data + size);
  const char* text = size ? source.data() : nullptr;
  NetAddress any;
  bool lenient = ParseAnyAddress(text, size, &any);
  if (lenient) {
    CheckReadsBackStrictly(any);
    CheckNetworkText(any);
  }
  NetAddress strict;
  if (ParseAddress(text, size, &strict)) {
    if (!lenient || !SameAddress(strict, any)) __builtin_trap();
    CheckFormatsBack(text, size, strict);
  }
  return 0;
}
