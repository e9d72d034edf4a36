/*
 * Reads and writes the pieces shared by both knock formats: splitting text at blanks into fields
 * that point into the caller's buffer, lower-case hex in both directions, the decimal time, the
 * address field and the time window test. Each reader refuses a second spelling rather than
 * guessing at it. AppendKnockMac finishes a text already written by snprintf by adding a blank and
 * the MAC in hex, and empties the text when it fails.
 */
#include "knock_text.h"

#include "net_address.h"

namespace {

const size_t kTimeDigits = 20;
const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case too: the format has one spelling per value
}

}  // namespace

// Each blank or the terminating zero closes a field, and fields point into text without copying,
// so text must outlive them. For example, "a b" with count 2 gives {"a",1} and {"b",1}. The found
// == count test comes before each write, so extra fields are refused without writing past fields.
bool SplitKnockFields(const char* text, KnockField* fields, size_t count) {
  size_t found = 0;
  const char* start = text;
  for (const char* c = text;; ++c) {
    if (*c != ' ' && *c != '\0') continue;
    if (found == count) return false;
    fields[found++] = {start, static_cast<size_t>(c - start)};
    if (*c == '\0') break;
    start = c + 1;
  }
  return found == count;
}

bool ReadKnockHex(const KnockField& field, uint8_t* bytes, size_t count) {
  // An exact length is required, so a short field is never read past its end and a long one is not
  // cut.
  if (field.length != 2 * count) return false;
  for (size_t i = 0; i < count; ++i) {
    int high = HexValue(field.start[2 * i]);
    int low = HexValue(field.start[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

bool AppendKnockMac(int signedLength, const uint8_t (&key)[kKnockKeyBytes], char* text,
                    size_t size) {
  // The signed part, a blank, two hex digits per MAC byte, and the terminating zero.
  size_t needed = static_cast<size_t>(signedLength) + 1 + 2 * kKnockMacBytes + 1;
  uint8_t mac[kKnockMacBytes];
  // snprintf returns a negative length on error and the untruncated length on overflow. So a text
  // that snprintf had to cut fails the needed > size test.
  if (signedLength < 0 || needed > size ||
      !ComputeKnockMac(key, text, static_cast<size_t>(signedLength), mac)) {
    text[0] = '\0';
    return false;
  }
  text[signedLength] = ' ';
  WriteKnockHex(mac, kKnockMacBytes, text + signedLength + 1);
  return true;
}

void WriteKnockHex(const uint8_t* bytes, size_t count, char* text) {
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 15];
  }
  text[2 * count] = '\0';
}

bool ReadKnockTime(const KnockField& field, int64_t* time) {
  if (field.length == 0 || field.length > kTimeDigits) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < field.length; ++i) {
    char c = field.start[i];
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // This stops value * 10 + digit from passing INT64_MAX, and once clamped every later digit
    // clamps again. Twenty nines therefore read as INT64_MAX.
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
bool IsKnockAddressField(const KnockField& field) {
  NetAddress address;
  return ParseAddress(field.start, field.length, &address) && !IsMappedIPv4(address);
}

// Only these two exact spellings count as naming no address.
bool NamesNoAddress(const char* address) {
  return strcmp(address, "0.0.0.0") == 0 || strcmp(address, "::") == 0;
}

// The difference cannot overflow because time is at most INT64_MAX and now
// is far from both ends.
bool WithinKnockWindow(int64_t time, int64_t now, int32_t windowSeconds) {
  // Both ends are inclusive: with now 1000 and a window of 30, times 970 through 1030 pass.
  if (time >= now) return time - now <= windowSeconds;
  return now - time <= windowSeconds;
}
