// Feeds arbitrary file contents to the replay file reader, and checks that
// what it takes in survives being written and read again unchanged, with no
// line of its own output refused.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t ignored = 0;
  std::vector<ReplayEntry> entries = ReadReplayText(text, &ignored);
  for (const ReplayEntry& entry : entries)
    if (entry.time < 0) __builtin_trap();
  std::string written = FormatReplayText(entries);
  size_t ignoredAgain = 1;
  std::vector<ReplayEntry> again = ReadReplayText(written, &ignoredAgain);
  if (ignoredAgain != 0 || again.size() != entries.size()) __builtin_trap();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (again[i].time != entries[i].time) __builtin_trap();
    if (memcmp(again[i].nonce, entries[i].nonce, sizeof entries[i].nonce) != 0) __builtin_trap();
  }
  return 0;
}
