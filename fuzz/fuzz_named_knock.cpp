// Feeds arbitrary texts to the named-knock parser and check, in a buffer of
// their own size so that a read past the terminating zero is caught, and
// checks that whatever parses also formats back to the same signed text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "named_knock.h"

namespace {

// Two keys the seeds are signed with (one disabled), one that expired.
KeyRing FixedRing() {
  KeyRing ring;
  ReadKeysText("alice " + std::string(64, '1') + " ports=rdp ttl=600\n" +
                   "bob " + std::string(64, '2') + " disabled\n" +
                   "carol " + std::string(64, '3') + " expires=2023-11-13\n",
               &ring, nullptr);
  return ring;
}

// A parsed knock, formatted again, must give the same signed part (the time
// only when it was written without leading zeros and within range).
void CheckRoundTrip(const char* text, const NamedKnock& knock) {
  if (knock.time == INT64_MAX) return;
  std::string signedPart(text, knock.signedLength);
  if (signedPart.find(" " + std::to_string(knock.time) + " ") == std::string::npos) return;
  uint8_t secret[kKnockKeyBytes];
  memset(secret, 0x5a, sizeof secret);
  char again[300];
  if (!FormatNamedKnock(knock.name.text, knock.action, knock.time, knock.nonce, knock.address,
                        secret, again, sizeof again))
    __builtin_trap();
  if (strncmp(again, text, knock.signedLength) != 0 || again[knock.signedLength] != ' ')
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  static const KeyRing ring = FixedRing();
  static KeyReplayCaches caches;
  static size_t checked = 0;
  NamedKnock knock;
  bool looks = LooksLikeNamedKnock(text.data());
  bool parsed = ParseNamedKnock(text.data(), &knock);
  if (parsed && !looks) __builtin_trap();
  if (parsed) {
    if (strnlen(knock.address, sizeof knock.address) >= sizeof knock.address) __builtin_trap();
    if (!IsKeyName(knock.name.text, strlen(knock.name.text))) __builtin_trap();
    if (knock.signedLength >= strlen(text.data())) __builtin_trap();
    CheckRoundTrip(text.data(), knock);
  }
  if (looks) {
    NamedKnockAdmission admission{};
    SignedKnockVerdict verdict =
        CheckNamedKnock(text.data(), "127.0.0.1", ring, 1700000000, 60, caches, &admission);
    if ((verdict == SignedKnockVerdict::kMalformed) == parsed) __builtin_trap();
    bool found = parsed && ring.Find(knock.name.text) != nullptr;
    if ((verdict == SignedKnockVerdict::kUnknownKey) != (parsed && !found)) __builtin_trap();
    if (found != (admission.key.text[0] != '\0')) __builtin_trap();
    char words[kNamedVerdictTextSize];
    NamedKnockVerdictText(verdict, admission.key.text, words, sizeof words);
    if (++checked % 100000 == 0) caches.Clear();
  }
  return 0;
}
