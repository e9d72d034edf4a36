// Feeds arbitrary bytes to the reader of the firewall profile listing: a
// listing it takes must name each profile once with known values, so that
// written out again in the tool's own form it reads back to the same record;
// and it never reads past the bytes it was given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "firewall_profiles.h"

namespace {

const char* SwitchText(ProfileSwitch value) {
  switch (value) {
    case ProfileSwitch::kOff: return "0";
    case ProfileSwitch::kOn: return "1";
    case ProfileSwitch::kNotConfigured: return "2";
  }
  __builtin_trap();
}

const char* ActionText(ProfileAction action) {
  switch (action) {
    case ProfileAction::kAllow: return "Allow";
    case ProfileAction::kBlock: return "Block";
    case ProfileAction::kNotConfigured: return "NotConfigured";
  }
  __builtin_trap();
}

const char* const kNames[kProfileCount] = {"Domain", "Private", "Public"};

bool Same(const ProfileState& a, const ProfileState& b) {
  return a.enabled == b.enabled && a.inbound == b.inbound && a.outbound == b.outbound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy on the heap, so that a read past the end is caught.
  std::vector<char> bytes(data, data + size);
  ProfileRecord record;
  if (!ParseProfileListing(bytes.data(), bytes.size(), &record)) return 0;
  std::string written;
  for (int i = kProfileCount - 1; i >= 0; --i) {
    const ProfileState& state = record.profiles[i];
    written += std::string(kNames[i]) + " " + SwitchText(state.enabled) + " " +
               ActionText(state.inbound) + " " + ActionText(state.outbound) + "\r\n";
  }
  ProfileRecord again;
  if (!ParseProfileListing(written.data(), written.size(), &again)) __builtin_trap();
  for (int i = 0; i < kProfileCount; ++i)
    if (!Same(record.profiles[i], again.profiles[i])) __builtin_trap();
  return 0;
}
