// Feeds arbitrary file contents to the keys file reader, and checks that
// every key taken in is found by its name and survives being written as a
// line and read again unchanged, that every reason given is printable, and
// that revoking a key disables it and leaves every other key as it was.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "keys_file.h"

namespace {

bool Printable(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return !text.empty();
}

bool SameKey(const TeamKey& a, const TeamKey& b, bool sameState) {
  return a.name == b.name && memcmp(a.secret, b.secret, sizeof a.secret) == 0 &&
         a.ports == b.ports && a.ttlCap == b.ttlCap && strcmp(a.expires, b.expires) == 0 &&
         a.expiresAt == b.expiresAt && (!sameState || a.disabled == b.disabled);
}

void CheckRevocation(const std::string& text, const KeyRing& ring) {
  if (ring.Count() == 0) return;
  const char* name = ring.Names()[0].text;
  std::string revised;
  KeyRevocation outcome = RevokeKeyInText(text, name, &revised);
  if (outcome == KeyRevocation::kUnknown) __builtin_trap();
  KeyRing after;
  ReadKeysText(revised, &after, nullptr);
  const TeamKey* revoked = after.Find(name);
  if (revoked == nullptr || !revoked->disabled) __builtin_trap();
  for (const KeyName& other : ring.Names()) {
    const TeamKey* now = after.Find(other.text);
    if (now == nullptr || !SameKey(*ring.Find(other.text), *now, other == ring.Names()[0] ? false : true))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  KeyRing ring;
  std::vector<KeyLineProblem> problems;
  ReadKeysText(text, &ring, &problems);
  int lastLine = 0;
  for (const KeyLineProblem& problem : problems) {
    if (problem.line <= lastLine || !Printable(problem.reason)) __builtin_trap();
    lastLine = problem.line;
  }
  if (ring.Names().size() != ring.Count()) __builtin_trap();
  for (const KeyName& name : ring.Names()) {
    const TeamKey* key = ring.Find(name.text);
    if (key == nullptr || !IsKeyName(name.text, strlen(name.text))) __builtin_trap();
    std::string line;
    if (!FormatKeyLine(*key, &line)) __builtin_trap();
    KeyRing again;
    std::vector<KeyLineProblem> none;
    ReadKeysText(line, &again, &none);
    const TeamKey* read = again.Find(name.text);
    if (!none.empty() || read == nullptr || !SameKey(*key, *read, true)) __builtin_trap();
  }
  CheckRevocation(text, ring);
  return 0;
}
