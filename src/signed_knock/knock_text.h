// The pieces both signed-knock formats are written with: fields at single
// blanks, lower-case hex, the decimal time, the address field, and the time
// window. One spelling per value throughout, so that a knock's signed text
// is fixed by what it says.
#ifndef DADERI_SIGNED_KNOCK_KNOCK_TEXT_H
#define DADERI_SIGNED_KNOCK_KNOCK_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "knock_crypto.h"

// One field of a knock's text: where it starts and how long it is.
struct KnockField {
  const char* start;
  size_t length;
  bool Is(const char* word) const { return length == strlen(word) && memcmp(start, word, length) == 0; }
  bool StartsWith(const char* prefix) const {
    size_t n = strlen(prefix);
    return length >= n && memcmp(start, prefix, n) == 0;
  }
};

// Splits text at single blanks into fields; false unless there are exactly
// count of them (two blanks in a row make an empty field between).
bool SplitKnockFields(const char* text, KnockField* fields, size_t count);
// count bytes from exactly 2 * count lower-case hex digits.
bool ReadKnockHex(const KnockField& field, uint8_t* bytes, size_t count);
// 2 * count lower-case hex digits of bytes, then a terminating zero.
void WriteKnockHex(const uint8_t* bytes, size_t count, char* text);
// Ends a knock whose signed part, signedLength bytes (as snprintf returned
// it), is in text: a blank and the MAC under key in hex. False, with text
// emptied, when it does not fit into size or the MAC cannot be computed.
bool AppendKnockMac(int signedLength, const uint8_t (&key)[kKnockKeyBytes], char* text,
                    size_t size);
// 1 to 20 decimal digits; a value past INT64_MAX reads as INT64_MAX, which
// no window reaches.
bool ReadKnockTime(const KnockField& field, int64_t* time);
// The one text of an address, IPv4 or IPv6, never a mapped IPv4 one.
bool IsKnockAddressField(const KnockField& field);
// "0.0.0.0" and "::": the knock is for whichever address sends it.
bool NamesNoAddress(const char* address);
// Whether time lies within windowSeconds of now, both sides inclusive.
bool WithinKnockWindow(int64_t time, int64_t now, int32_t windowSeconds);

#endif
