/*
 * Converts between NetAddress, host-order IPv4 numbers and text. Formatting first writes the whole
 * text into a local buffer sized for the longest form, then copies at most size - 1 characters and
 * a terminator into the caller's buffer. Parsing has a lenient path and a strict one.
 * ParseAnyAddress sends text without a colon to ParseIPv4 and all other text to ParseIPv6.
 * ParseAddress accepts text only when formatting the parsed address gives back exactly the same
 * characters. IPv6 text puts "::" in place of the longest zero run and writes a mapped address
 * with a dotted tail.
 */
#include "net_address.h"

#include <cstdio>
#include <cstring>

// Written by hand rather than with inet_ntoa, whose buffer is shared between
// threads on some systems; the text is the same.
void FormatIPv4(uint32_t address, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  char full[16];
  size_t used = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned part = (address >> shift) & 0xFFu;
    // Digits come out without leading zeros: 192 writes '1', then 192 / 10 % 10 = '9', then '2'; 7
    // writes only '7'.
    if (part >= 100) full[used++] = static_cast<char>('0' + part / 100);
    if (part >= 10) full[used++] = static_cast<char>('0' + part / 10 % 10);
    full[used++] = static_cast<char>('0' + part % 10);
    if (shift > 0) full[used++] = '.';
  }
  size_t kept = used < size - 1 ? used : size - 1;
  for (size_t i = 0; i < kept; ++i) text[i] = full[i];
  text[kept] = '\0';
}

bool ParseIPv4(const char* text, size_t length, uint32_t* address) {
  if (text == nullptr || length > 15) return false;
  const char* p = text;
  const char* end = text + length;
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && (p == end || *p++ != '.')) return false;
    const char* digits = p;
    unsigned number = 0;
    // At most three digits per part, so "1234" stops after "123" and then fails where a dot or the
    // end is required.
    for (; p != end && *p >= '0' && *p <= '9' && p - digits < 3; ++p)
      number = number * 10 + static_cast<unsigned>(*p - '0');
    size_t count = static_cast<size_t>(p - digits);
    // Rejects an empty part, a leading zero ("01", though "0" alone passes) and values such as
    // 256.
    if (count == 0 || (count > 1 && digits[0] == '0') || number > 255) return false;
    value = (value << 8) | number;
  }
  // Characters left after the fourth part, as in "1.2.3.4.", make the text invalid.
  if (p != end) return false;
  *address = value;
  return true;
}

namespace {

const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

void CutCopy(const char* full, size_t used, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  size_t kept = used < size - 1 ? used : size - 1;
  memcpy(text, full, kept);
  text[kept] = '\0';
}

unsigned Group(const NetAddress& a, int i) { return (a.bytes[2 * i] << 8u) | a.bytes[2 * i + 1]; }

// The longest run of two or more zero groups, the first of equal ones;
// start -1 when there is none.
void LongestZeroRun(const NetAddress& a, int* start, int* length) {
  *start = -1;
  *length = 0;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && Group(a, j) == 0) ++j;
    // Only a strictly longer run replaces the kept one, so of equal runs the first wins: in
    // 1:0:0:2:0:0:3:4 the run at group 1 is chosen. A single zero group never counts as a run.
    if (j - i >= 2 && j - i > *length) {
      *start = i;
      *length = j - i;
    }
    // Steps past the zero run just scanned, or one group when there was none.
    i = j == i ? i + 1 : j;
  }
}

size_t WriteIPv6(const NetAddress& a, char* out) {
  if (IsMappedIPv4(a)) {
    char dotted[16];
    FormatIPv4(IPv4Value(Unmapped(a)), dotted, sizeof dotted);
    return static_cast<size_t>(sprintf(out, "::ffff:%s", dotted));
  }
  int runStart = 0, runLength = 0;
  LongestZeroRun(a, &runStart, &runLength);
  size_t used = 0;
  for (int i = 0; i < 8; ++i) {
    // runStart is -1 when there is no run, so this never matches then. A run at group 0 writes
    // "::". Elsewhere, the previous group's colon plus this one make "::". A run reaching group 7
    // leaves "1::" with no group after it.
    if (i == runStart) {
      out[used++] = ':';
      if (i == 0) out[used++] = ':';
      i += runLength - 1;
      continue;
    }
    used += static_cast<size_t>(sprintf(out + used, "%x", Group(a, i)));
    if (i < 7) out[used++] = ':';
  }
  out[used] = '\0';
  return used;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The groups of one side of "::": hex groups of one to four digits between
// single colons, the last of the whole address possibly a dotted IPv4 address
// worth two groups. Returns the groups read, or -1.
int ReadGroups(const char* p, const char* end, bool tailMayBeDotted, uint16_t* groups, int room) {
  int count = 0;
  while (p != end) {
    if (count > 0 && *p++ != ':') return -1;
    const char* digits = p;
    unsigned value = 0;
    for (; p != end && HexDigit(*p) >= 0 && p - digits < 4; ++p)
      value = value * 16 + static_cast<unsigned>(HexDigit(*p));
    // A dot after the digits means they begin a dotted IPv4 tail. The rest of the side, from those
    // digits on, is reparsed as IPv4 and stored as two groups; the immediate return makes it the
    // last thing read.
    if (p != end && *p == '.' && tailMayBeDotted) {
      uint32_t v4 = 0;
      if (count + 2 > room || !ParseIPv4(digits, static_cast<size_t>(end - digits), &v4))
        return -1;
      groups[count++] = static_cast<uint16_t>(v4 >> 16);
      groups[count++] = static_cast<uint16_t>(v4 & 0xFFFF);
      return count;
    }
    // Fails on an empty group, a fifth hex digit or any other character, and on more groups than
    // room allows.
    if (p == digits || count == room || (p != end && *p != ':')) return -1;
    groups[count++] = static_cast<uint16_t>(value);
  }
  return count;
}

const char* FindDoubleColon(const char* text, const char* end) {
  for (const char* p = text; p + 1 < end; ++p)
    if (p[0] == ':' && p[1] == ':') return p;
  return nullptr;
}

bool ParseIPv6(const char* text, size_t length, NetAddress* address) {
  const char* end = text + length;
  uint16_t head[8], tail[8];
  int headCount = 0, tailCount = 0;
  const char* gap = FindDoubleColon(text, end);
  if (gap == nullptr) {
    headCount = ReadGroups(text, end, true, head, 8);
    if (headCount != 8) return false;
  } else {
    // Searching again from gap + 1 also catches ":::" as well as any second "::".
    if (FindDoubleColon(gap + 1, end) != nullptr) return false;
    // Only the tail may end in dotted IPv4. Each side holds at most seven groups, since "::"
    // stands for at least one zero group.
    headCount = ReadGroups(text, gap, false, head, 7);
    tailCount = ReadGroups(gap + 2, end, true, tail, 7);
    // Eight or more groups beside a "::" leave nothing for it to stand for.
    if (headCount < 0 || tailCount < 0 || headCount + tailCount > 7) return false;
  }
  NetAddress a = IPv6AnyAddress();
  for (int i = 0; i < headCount; ++i) {
    a.bytes[2 * i] = static_cast<uint8_t>(head[i] >> 8);
    a.bytes[2 * i + 1] = static_cast<uint8_t>(head[i]);
  }
  for (int i = 0; i < tailCount; ++i) {
    // Tail groups are right-aligned: in "2001:db8::1" the single tail group lands at group 7, and
    // groups 2 to 6 stay zero.
    int at = 8 - tailCount + i;
    a.bytes[2 * at] = static_cast<uint8_t>(tail[i] >> 8);
    a.bytes[2 * at + 1] = static_cast<uint8_t>(tail[i]);
  }
  *address = a;
  return true;
}

}  // namespace

NetAddress IPv4NetAddress(uint32_t address) {
  // Bytes take network order: 0xC0000201 gives 192, 0, 2, 1 in bytes 0 to 3, and the rest stay
  // zero.
  NetAddress a = {};
  a.isIPv6 = false;
  a.bytes[0] = static_cast<uint8_t>(address >> 24);
  a.bytes[1] = static_cast<uint8_t>(address >> 16);
  a.bytes[2] = static_cast<uint8_t>(address >> 8);
  a.bytes[3] = static_cast<uint8_t>(address);
  return a;
}

uint32_t IPv4Value(const NetAddress& a) {
  if (a.isIPv6) return 0;
  return (static_cast<uint32_t>(a.bytes[0]) << 24) | (static_cast<uint32_t>(a.bytes[1]) << 16) |
         (static_cast<uint32_t>(a.bytes[2]) << 8) | a.bytes[3];
}

NetAddress IPv6AnyAddress() {
  NetAddress a = {};
  a.isIPv6 = true;
  return a;
}

NetAddress IPv6LoopbackAddress() {
  NetAddress a = IPv6AnyAddress();
  a.bytes[15] = 1;
  return a;
}

bool SameAddress(const NetAddress& a, const NetAddress& b) {
  // For IPv4 only the first four bytes are compared. A mapped IPv6 address and its IPv4 form are
  // not the same here.
  return a.isIPv6 == b.isIPv6 && memcmp(a.bytes, b.bytes, a.isIPv6 ? 16 : 4) == 0;
}

bool IsMappedIPv4(const NetAddress& a) {
  return a.isIPv6 && memcmp(a.bytes, kMappedPrefix, sizeof kMappedPrefix) == 0;
}

NetAddress Unmapped(const NetAddress& a) {
  if (!IsMappedIPv4(a)) return a;
  // Zeroed, so isIPv6 is false and the four bytes after the 12-byte prefix become the IPv4
  // address.
  NetAddress v4 = {};
  memcpy(v4.bytes, a.bytes + 12, 4);
  return v4;
}

void FormatAddress(const NetAddress& a, char* text, size_t size) {
  if (!a.isIPv6) {
    FormatIPv4(IPv4Value(a), text, size);
    return;
  }
  char full[kAddressTextSize];
  CutCopy(full, WriteIPv6(a, full), text, size);
}

void FormatNetwork64(const NetAddress& a, char* text, size_t size) {
  if (!a.isIPv6) {
    FormatAddress(a, text, size);
    return;
  }
  NetAddress network = a;
  // Clearing the last 8 bytes keeps the 64-bit prefix: 2001:db8:1:2:a:b:c:d becomes
  // "2001:db8:1:2::/64".
  memset(network.bytes + 8, 0, 8);
  char full[kPrefixTextSize];
  size_t used = WriteIPv6(network, full);
  // Four bytes are copied so the terminator comes along; CutCopy then takes used + 3 characters.
  memcpy(full + used, "/64", 4);
  CutCopy(full, used + 3, text, size);
}

bool ParseAnyAddress(const char* text, size_t length, NetAddress* address) {
  // kAddressTextSize includes the terminator, so 45 characters is the longest text accepted.
  if (text == nullptr || length == 0 || length >= kAddressTextSize) return false;
  if (memchr(text, ':', length) == nullptr) {
    uint32_t v4 = 0;
    if (!ParseIPv4(text, length, &v4)) return false;
    *address = IPv4NetAddress(v4);
    return true;
  }
  return ParseIPv6(text, length, address);
}

bool ParseAddress(const char* text, size_t length, NetAddress* address) {
  NetAddress read;
  if (!ParseAnyAddress(text, length, &read)) return false;
  char canonical[kAddressTextSize];
  FormatAddress(read, canonical, sizeof canonical);
  // The round trip rejects other spellings. "2001:DB8::1" and "0::1" parse, but they differ from
  // "2001:db8::1" and "::1", so they fail here.
  if (strlen(canonical) != length || memcmp(canonical, text, length) != 0) return false;
  *address = read;
  return true;
}
