// Feeds arbitrary texts to the signed-knock parser and check, in a buffer of
// their own size so that a read past the terminating zero is caught, and
// checks that whatever parses also formats back to the same text, names an
// address of either family in its one text, and is accepted only from the
// address it names ("0.0.0.0" and "::" from any, unless one must be named).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "signed_knock.h"

namespace {

KnockKeys FixedKeys() {
  KnockKeys keys;
  memset(keys.open, 0x11, sizeof keys.open);
  memset(keys.close, 0x22, sizeof keys.close);
  keys.openReady = keys.closeReady = true;
  return keys;
}

// A parsed knock, formatted again under the key it names, must give the same
// signed part (the time only when it was written without leading zeros and
// within range).
void CheckRoundTrip(const char* text, const SignedKnock& knock, const KnockKeys& keys) {
  if (knock.time == INT64_MAX || (text[knock.signedLength] != ' ')) return;
  std::string time = std::to_string(knock.time);
  std::string signedPart(text, knock.signedLength);
  if (signedPart.find(" " + time + " ") == std::string::npos) return;
  char again[200];
  const uint8_t(&key)[kKnockKeyBytes] = knock.action == KnockAction::kOpen ? keys.open : keys.close;
  if (!FormatSignedKnock(knock.action, knock.time, knock.nonce, knock.address, key, again,
                         sizeof again))
    __builtin_trap();
  if (strncmp(again, text, knock.signedLength) != 0) __builtin_trap();
}

bool NamesNoAddress(const char* address) {
  return strcmp(address, "0.0.0.0") == 0 || strcmp(address, "::") == 0;
}

// The knock checked once more as sent from the address it names, with a named
// address required, so that a well-signed knock for an address of either
// family gets past the address check; a cache of its own keeps the first
// check's nonces from deciding this one.
void CheckFromNamedAddress(const char* text, const SignedKnock& knock, const KnockKeys& keys) {
  static ReplayCache cache;
  KnockAction action;
  SignedKnockVerdict verdict =
      CheckSignedKnock(text, knock.address, keys, 1700000000, 60, cache, &action, true);
  if (verdict == SignedKnockVerdict::kOtherAddress) __builtin_trap();
  bool signedInTime = verdict != SignedKnockVerdict::kBadSignature &&
                      verdict != SignedKnockVerdict::kOutsideWindow;
  if (signedInTime && NamesNoAddress(knock.address) != (verdict == SignedKnockVerdict::kNoAddress))
    __builtin_trap();
  if (cache.Count() > 100000) cache.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  static const KnockKeys keys = FixedKeys();
  static ReplayCache cache;
  SignedKnock knock;
  bool looks = LooksLikeSignedKnock(text.data());
  bool parsed = ParseSignedKnock(text.data(), &knock);
  if (parsed && !looks) __builtin_trap();
  if (parsed) {
    if (strnlen(knock.address, sizeof knock.address) >= sizeof knock.address) __builtin_trap();
    if (!IsKnockAddress(knock.address)) __builtin_trap();
    if (knock.signedLength >= strlen(text.data())) __builtin_trap();
    CheckRoundTrip(text.data(), knock, keys);
  }
  if (looks) {
    KnockAction action;
    SignedKnockVerdict verdict =
        CheckSignedKnock(text.data(), "127.0.0.1", keys, 1700000000, 60, cache, &action);
    if ((verdict == SignedKnockVerdict::kMalformed) == parsed) __builtin_trap();
    if (verdict == SignedKnockVerdict::kAccepted && !NamesNoAddress(knock.address) &&
        strcmp(knock.address, "127.0.0.1") != 0)
      __builtin_trap();
    if (cache.Count() > 100000) cache.Clear();
    if (parsed) CheckFromNamedAddress(text.data(), knock, keys);
  }
  return 0;
}
