// Feeds arbitrary file contents to the whitelist file reader, and checks
// what it hands on: a terminated token of at most 127 characters, the
// address checks of both families, the log form of the token, and fields
// that read back the same once written after an address and an expiry.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "compat.h"
#include "key_name.h"
#include "net_address.h"
#include "port_list.h"
#include "whitelist_file.h"

namespace {

// An IPv6 entry reaches rule names and command lines: it must be the one
// text of an address that is not a mapped IPv4 one, or of a /64 network,
// written in hex digits, colons and the one "/64".
void CheckIPv6Entry(const WhitelistPair& pair) {
  if (strspn(pair.address, "0123456789abcdef:/") != pair.length) __builtin_trap();
  const char* slash = strchr(pair.address, '/');
  size_t addressLength = slash ? static_cast<size_t>(slash - pair.address) : pair.length;
  if (slash && strcmp(slash, "/64") != 0) __builtin_trap();
  NetAddress address;
  if (!ParseAddress(pair.address, addressLength, &address) || !address.isIPv6 ||
      IsMappedIPv4(address))
    __builtin_trap();
  char again[kPrefixTextSize];
  if (slash) {
    FormatNetwork64(address, again, sizeof again);
  } else {
    FormatAddress(address, again, sizeof again);
  }
  if (strcmp(again, pair.address) != 0) __builtin_trap();
}

// The fields as the whitelist writes them, read back from a line of their
// own: none holds a blank, and a ports= field that fits its bound is whole.
void CheckFieldsReadBack(const WhitelistPair& pair) {
  for (const std::string* field : {&pair.key, &pair.ports})
    for (char c : *field)
      if (IsCSpace(static_cast<unsigned char>(c))) __builtin_trap();
  std::string line = "a 1" + FormatWhitelistFields(pair.key, pair.ports, pair.otherFields) + "\n";
  FILE* file = fmemopen(&line[0], line.size(), "rb");
  if (file == nullptr) return;
  WhitelistPair again;
  if (!ReadWhitelistPair(file, &again)) __builtin_trap();
  if (again.key != pair.key || again.ports != pair.ports || again.otherFields != pair.otherFields ||
      again.portsCut || !again.carried.empty())
    __builtin_trap();
  fclose(file);
}

// The fields of a line: bounded, and what the program would take from them
// (a key name, a port list) reaches a command line only as digits and commas.
void CheckFields(const WhitelistPair& pair) {
  if (pair.key.size() > kMostFieldChars || pair.ports.size() > kMostFieldChars) __builtin_trap();
  if (IsKeyName(pair.key.data(), pair.key.size()) &&
      strspn(pair.key.c_str(), "abcdefghijklmnopqrstuvwxyz0123456789._-") != pair.key.size())
    __builtin_trap();
  PortList ports;
  if (!ParsePortList(pair.ports.c_str(), &ports, nullptr)) return;
  PortList again;
  if (!ParsePortList(FormatPortList(ports).c_str(), &again, nullptr) || again != ports)
    __builtin_trap();
  for (PortProtocol protocol : {PortProtocol::kTcp, PortProtocol::kUdp}) {
    std::string value = LocalPortValue(ports, protocol);
    if (strspn(value.c_str(), "0123456789,") != value.size()) __builtin_trap();
  }
  std::string fields = FormatWhitelistFields(pair.key, FormatPortList(ports), pair.otherFields);
  if (fields.find('\n') != std::string::npos) __builtin_trap();
}

}  // namespace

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
    if (IsIPv6EntryText(pair)) {
      if (IsLenientDottedIPv4(pair)) __builtin_trap();
      CheckIPv6Entry(pair);
    }
    CheckFields(pair);
    CheckFieldsReadBack(pair);
    std::string shown = PrintableToken(pair);
    if (shown.size() > 51) __builtin_trap();
    for (char c : shown)
      if (c <= ' ' || c >= 0x7F) __builtin_trap();
  }
  fclose(file);
  return 0;
}
