// Feeds arbitrary file contents to the replay file reader, and checks that
// what it takes in, plain and keyed lines alike, survives being written and
// read again unchanged, with no line of its own output refused.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "key_name.h"
#include "replay_file.h"

namespace {

bool SameEntry(const ReplayEntry& a, const ReplayEntry& b) {
  return a.time == b.time && memcmp(a.nonce, b.nonce, sizeof a.nonce) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t ignored = 0;
  std::vector<KeyedReplayEntry> keyed;
  std::vector<ReplayEntry> entries = ReadReplayText(text, &ignored, &keyed);
  for (const ReplayEntry& entry : entries)
    if (entry.time < 0) __builtin_trap();
  for (const KeyedReplayEntry& k : keyed)
    if (k.entry.time < 0 || !IsKeyName(k.key.data(), k.key.size())) __builtin_trap();
  std::string written = FormatReplayText(entries) + FormatKeyedReplayText(keyed);
  size_t ignoredAgain = 1;
  std::vector<KeyedReplayEntry> keyedAgain;
  std::vector<ReplayEntry> again = ReadReplayText(written, &ignoredAgain, &keyedAgain);
  if (ignoredAgain != 0 || again.size() != entries.size() || keyedAgain.size() != keyed.size())
    __builtin_trap();
  for (size_t i = 0; i < entries.size(); ++i)
    if (!SameEntry(again[i], entries[i])) __builtin_trap();
  for (size_t i = 0; i < keyed.size(); ++i)
    if (keyedAgain[i].key != keyed[i].key || !SameEntry(keyedAgain[i].entry, keyed[i].entry))
      __builtin_trap();
  return 0;
}
