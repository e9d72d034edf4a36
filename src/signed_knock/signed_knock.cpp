/*
 * Implements the DDK1 signed knock and the steps it shares with DDK2. ReadKnockTail reads the five
 * fields after the head (action, time, nonce, address, MAC) for both formats and records how many
 * bytes the MAC covers. FormatKnockTail writes those fields after a head supplied by the caller
 * and passes the result to AppendKnockMac. CheckSignedKnock parses the text, checks the MAC under
 * the key for the knock's action, then runs CheckKnockAfterSignature. That function applies the
 * window, address and replay checks in that order, so the replay cache is touched only by a knock
 * that passed everything else.
 */
#include "signed_knock.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "knock_text.h"
#include "socket_shim.h"

const char kOpenKeySalt[] = "DDK1 open";
const char kCloseKeySalt[] = "DDK1 close";

namespace {

const char kMagic[] = "DDK1 ";
const size_t kMagicLength = sizeof kMagic - 1;

// The fields of a text that starts with the magic; false for any other text
// and for a wrong number of fields.
bool SplitSignedKnock(const char* text, KnockField (&fields)[6]) {
  return text != nullptr && strncmp(text, kMagic, kMagicLength) == 0 &&
         SplitKnockFields(text, fields, 6);
}

bool MacMatches(const SignedKnock& knock, const char* text, const KnockKeys& keys) {
  // The key is chosen by the knock's own action, so a MAC under the open key never passes for a
  // close. When that key is not ready, the result is a bad signature.
  bool open = knock.action == KnockAction::kOpen;
  if (!(open ? keys.openReady : keys.closeReady)) return false;
  const uint8_t(&key)[kKnockKeyBytes] = open ? keys.open : keys.close;
  uint8_t expected[kKnockMacBytes];
  if (!ComputeKnockMac(key, text, knock.signedLength, expected)) return false;
  return KnockMacsEqual(expected, knock.mac);
}

}  // namespace

bool LooksLikeSignedKnock(const char* text) {
  KnockField fields[6];
  return SplitSignedKnock(text, fields);
}

bool IsKnockAddress(const char* text) {
  return text != nullptr && IsKnockAddressField({text, strlen(text)});
}

bool ReadKnockTail(const char* text, const KnockField* f, SignedKnock* knock) {
  // f points at the action field, and f[0] to f[4] are the action, time, nonce, address and MAC.
  if (f[0].Is("open")) {
    knock->action = KnockAction::kOpen;
  } else if (f[0].Is("close")) {
    knock->action = KnockAction::kClose;
  } else {
    return false;
  }
  if (!ReadKnockTime(f[1], &knock->time) || !ReadKnockHex(f[2], knock->nonce, kKnockNonceBytes) ||
      !IsKnockAddressField(f[3]) || !ReadKnockHex(f[4], knock->mac, kKnockMacBytes))
    return false;
  memcpy(knock->address, f[3].start, f[3].length);
  knock->address[f[3].length] = '\0';
  // f[4].start - 1 is the blank before the MAC, so this counts every byte before it, starting from
  // the magic.
  knock->signedLength = static_cast<size_t>(f[4].start - 1 - text);
  return true;
}

bool FormatKnockTail(const char* head, KnockAction action, int64_t time,
                     const uint8_t (&nonce)[kKnockNonceBytes], const char* address,
                     const uint8_t (&key)[kKnockKeyBytes], char* text, size_t size) {
  // With no room, not even an empty text can be written.
  if (text == nullptr || size == 0) return false;
  // The text is emptied first, so every false below leaves an empty text rather than a partial
  // knock.
  text[0] = '\0';
  // A negative time could not be read back, since ReadKnockTime accepts digits only.
  if (time < 0 || !IsKnockAddress(address)) return false;
  char nonceHex[2 * kKnockNonceBytes + 1];
  WriteKnockHex(nonce, kKnockNonceBytes, nonceHex);
  const char* word = action == KnockAction::kOpen ? "open" : "close";
  // The return value is the untruncated length, or negative on error; AppendKnockMac checks it
  // against size.
  int signedLength =
      snprintf(text, size, "%s %s %" PRId64 " %s %s", head, word, time, nonceHex, address);
  return AppendKnockMac(signedLength, key, text, size);
}

bool ParseSignedKnock(const char* text, SignedKnock* knock) {
  KnockField f[6];
  return SplitSignedKnock(text, f) && ReadKnockTail(text, f + 1, knock);
}

bool FormatSignedKnock(KnockAction action, int64_t time, const uint8_t (&nonce)[kKnockNonceBytes],
                       const char* address, const uint8_t (&key)[kKnockKeyBytes], char* text,
                       size_t size) {
  // The head has no blank; the format string in FormatKnockTail puts one after it.
  return FormatKnockTail("DDK1", action, time, nonce, address, key, text, size);
}

SignedKnockVerdict CheckSignedKnock(const char* text, const char* sender, const KnockKeys& keys,
                                    int64_t now, int32_t windowSeconds, ReplayCache& cache,
                                    KnockAction* action, bool requireAddress) {
  SignedKnock knock;
  if (!ParseSignedKnock(text, &knock)) return SignedKnockVerdict::kMalformed;
  // The MAC is checked before the window, address and replay checks, so an unsigned datagram never
  // reaches the replay cache.
  if (!MacMatches(knock, text, keys)) return SignedKnockVerdict::kBadSignature;
  SignedKnockVerdict verdict = CheckKnockAfterSignature(
      knock.time, knock.nonce, knock.address, sender, now, windowSeconds, cache, requireAddress);
  if (verdict != SignedKnockVerdict::kAccepted) return verdict;
  *action = knock.action;
  return SignedKnockVerdict::kAccepted;
}

SignedKnockVerdict CheckKnockAfterSignature(int64_t time, const uint8_t (&nonce)[kKnockNonceBytes],
                                            const char* address, const char* sender, int64_t now,
                                            int32_t windowSeconds, ReplayCache& cache,
                                            bool requireAddress) {
  if (!WithinKnockWindow(time, now, windowSeconds)) return SignedKnockVerdict::kOutsideWindow;
  bool forAnyAddress = NamesNoAddress(address);
  if (forAnyAddress && requireAddress) return SignedKnockVerdict::kNoAddress;
  // This is a plain text comparison, so sender must be spelled exactly as the knock spells its
  // address.
  if (!forAnyAddress && strcmp(address, sender) != 0) return SignedKnockVerdict::kOtherAddress;
  // Take also drops nonces older than the window before looking this one up, and it runs only
  // after every other check has passed.
  switch (cache.Take(nonce, time, now, windowSeconds)) {
    case Admission::kHeld:
      return SignedKnockVerdict::kReplayed;
    case Admission::kOlderThanCovered:
      return SignedKnockVerdict::kOlderThanCovered;
    case Admission::kTaken:
      break;
  }
  return SignedKnockVerdict::kAccepted;
}

const char* SignedKnockVerdictText(SignedKnockVerdict verdict) {
  switch (verdict) {
    case SignedKnockVerdict::kAccepted:
      return "accepted";
    case SignedKnockVerdict::kMalformed:
      return "malformed";
    case SignedKnockVerdict::kUnknownKey:
      return "unknown key";
    case SignedKnockVerdict::kBadSignature:
      return "bad signature";
    case SignedKnockVerdict::kKeyDisabled:
      return "key disabled";
    case SignedKnockVerdict::kKeyExpired:
      return "key expired";
    case SignedKnockVerdict::kOutsideWindow:
      return "outside the time window";
    case SignedKnockVerdict::kNoAddress:
      return "names no address";
    case SignedKnockVerdict::kOtherAddress:
      return "for another address";
    case SignedKnockVerdict::kReplayed:
      return "replayed";
    case SignedKnockVerdict::kOlderThanCovered:
      return "too old to tell from a replay";
  }
  // This is reached only for a value outside the listed verdicts.
  return "malformed";
}
