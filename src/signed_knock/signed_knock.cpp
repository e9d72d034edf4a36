#include "signed_knock.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "socket_shim.h"

const char kOpenKeySalt[] = "DDK1 open";
const char kCloseKeySalt[] = "DDK1 close";

namespace {

const char kMagic[] = "DDK1 ";
const size_t kMagicLength = sizeof kMagic - 1;
const size_t kTimeDigits = 20;
const char kHexDigits[] = "0123456789abcdef";

// One field of the text: where it starts and how long it is.
struct Field {
  const char* start;
  size_t length;
  bool Is(const char* word) const { return length == strlen(word) && memcmp(start, word, length) == 0; }
};

// Splits at single blanks; false unless there are exactly six fields.
bool SplitFields(const char* text, Field (&fields)[6]) {
  size_t count = 0;
  const char* start = text;
  for (const char* c = text;; ++c) {
    if (*c != ' ' && *c != '\0') continue;
    if (count == 6) return false;
    fields[count++] = {start, static_cast<size_t>(c - start)};
    if (*c == '\0') break;
    start = c + 1;
  }
  return count == 6;
}

// The fields of a text that starts with the magic; false for any other text
// and for a wrong number of fields.
bool SplitSignedKnock(const char* text, Field (&fields)[6]) {
  return text != nullptr && strncmp(text, kMagic, kMagicLength) == 0 && SplitFields(text, fields);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case too: the format has one spelling per value
}

bool ReadHex(const Field& field, uint8_t* bytes, size_t count) {
  if (field.length != 2 * count) return false;
  for (size_t i = 0; i < count; ++i) {
    int high = HexValue(field.start[2 * i]);
    int low = HexValue(field.start[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

void WriteHex(const uint8_t* bytes, size_t count, char* text) {
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 15];
  }
  text[2 * count] = '\0';
}

// Any number of up to 20 digits is well formed; one past INT64_MAX reads as
// INT64_MAX, which no window reaches.
bool ReadTime(const Field& field, int64_t* time) {
  if (field.length == 0 || field.length > kTimeDigits) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < field.length; ++i) {
    char c = field.start[i];
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) {
      value = static_cast<uint64_t>(INT64_MAX);
    } else {
      value = value * 10 + digit;
    }
  }
  *time = static_cast<int64_t>(value);
  return true;
}

// A sender is never reported as a mapped address, so a knock for one could
// only ever be refused: the format does not have it.
bool IsAddressField(const Field& field) {
  NetAddress address;
  return ParseAddress(field.start, field.length, &address) && !IsMappedIPv4(address);
}

bool NamesNoAddress(const char* address) {
  return strcmp(address, "0.0.0.0") == 0 || strcmp(address, "::") == 0;
}

bool MacMatches(const SignedKnock& knock, const char* text, const KnockKeys& keys) {
  bool open = knock.action == KnockAction::kOpen;
  if (!(open ? keys.openReady : keys.closeReady)) return false;
  const uint8_t(&key)[kKnockKeyBytes] = open ? keys.open : keys.close;
  uint8_t expected[kKnockMacBytes];
  if (!ComputeKnockMac(key, text, knock.signedLength, expected)) return false;
  return KnockMacsEqual(expected, knock.mac);
}

// The window is inclusive on both sides; the difference cannot overflow
// because time is at most INT64_MAX and now is far from both ends.
bool WithinWindow(int64_t time, int64_t now, int32_t windowSeconds) {
  if (time >= now) return time - now <= windowSeconds;
  return now - time <= windowSeconds;
}

}  // namespace

bool LooksLikeSignedKnock(const char* text) {
  Field fields[6];
  return SplitSignedKnock(text, fields);
}

bool IsKnockAddress(const char* text) {
  return text != nullptr && IsAddressField({text, strlen(text)});
}

bool ParseSignedKnock(const char* text, SignedKnock* knock) {
  Field f[6];
  if (!SplitSignedKnock(text, f)) return false;
  if (f[1].Is("open")) {
    knock->action = KnockAction::kOpen;
  } else if (f[1].Is("close")) {
    knock->action = KnockAction::kClose;
  } else {
    return false;
  }
  if (!ReadTime(f[2], &knock->time) || !ReadHex(f[3], knock->nonce, kKnockNonceBytes) ||
      !IsAddressField(f[4]) || !ReadHex(f[5], knock->mac, kKnockMacBytes))
    return false;
  memcpy(knock->address, f[4].start, f[4].length);
  knock->address[f[4].length] = '\0';
  knock->signedLength = static_cast<size_t>(f[5].start - 1 - text);
  return true;
}

bool FormatSignedKnock(KnockAction action, int64_t time, const uint8_t (&nonce)[kKnockNonceBytes],
                       const char* address, const uint8_t (&key)[kKnockKeyBytes], char* text,
                       size_t size) {
  if (time < 0 || !IsKnockAddress(address) || text == nullptr || size == 0) return false;
  char nonceHex[2 * kKnockNonceBytes + 1];
  WriteHex(nonce, kKnockNonceBytes, nonceHex);
  const char* word = action == KnockAction::kOpen ? "open" : "close";
  int signedLength = snprintf(text, size, "%s%s %" PRId64 " %s %s", kMagic, word, time, nonceHex,
                              address);
  size_t needed = static_cast<size_t>(signedLength) + 1 + 2 * kKnockMacBytes + 1;
  uint8_t mac[kKnockMacBytes];
  if (signedLength < 0 || needed > size ||
      !ComputeKnockMac(key, text, static_cast<size_t>(signedLength), mac)) {
    text[0] = '\0';
    return false;
  }
  text[signedLength] = ' ';
  WriteHex(mac, kKnockMacBytes, text + signedLength + 1);
  return true;
}

SignedKnockVerdict CheckSignedKnock(const char* text, const char* sender, const KnockKeys& keys,
                                    int64_t now, int32_t windowSeconds, ReplayCache& cache,
                                    KnockAction* action, bool requireAddress) {
  SignedKnock knock;
  if (!ParseSignedKnock(text, &knock)) return SignedKnockVerdict::kMalformed;
  if (!MacMatches(knock, text, keys)) return SignedKnockVerdict::kBadSignature;
  if (!WithinWindow(knock.time, now, windowSeconds)) return SignedKnockVerdict::kOutsideWindow;
  bool forAnyAddress = NamesNoAddress(knock.address);
  if (forAnyAddress && requireAddress) return SignedKnockVerdict::kNoAddress;
  if (!forAnyAddress && strcmp(knock.address, sender) != 0) return SignedKnockVerdict::kOtherAddress;
  switch (cache.Take(knock.nonce, knock.time, now, windowSeconds)) {
    case Admission::kHeld:
      return SignedKnockVerdict::kReplayed;
    case Admission::kOlderThanCovered:
      return SignedKnockVerdict::kOlderThanCovered;
    case Admission::kTaken:
      break;
  }
  *action = knock.action;
  return SignedKnockVerdict::kAccepted;
}

const char* SignedKnockVerdictText(SignedKnockVerdict verdict) {
  switch (verdict) {
    case SignedKnockVerdict::kAccepted:
      return "accepted";
    case SignedKnockVerdict::kMalformed:
      return "malformed";
    case SignedKnockVerdict::kBadSignature:
      return "bad signature";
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
  return "malformed";
}
