#include "whitelist_file.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "compat.h"
#include "net_address.h"
#include "text_file.h"

namespace {

constexpr size_t kTokenMax = 127;
constexpr size_t kShownTokenMax = 48;
constexpr int kRenameAttempts = 5;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int SkipBlanks(FILE* file) {
  int c;
  do {
    c = getc(file);
  } while (c != EOF && IsCSpace(c));
  return c;
}

// "%127s": a longer token leaves its rest in the stream for the next read.
bool ReadToken(FILE* file, WhitelistPair* pair) {
  if (!pair->carried.empty()) {
    pair->length = pair->carried.copy(pair->address, kTokenMax);
    pair->address[pair->length] = '\0';
    pair->carried.clear();
    return true;
  }
  int c = SkipBlanks(file);
  if (c == EOF) return false;
  size_t n = 0;
  while (c != EOF && !IsCSpace(c) && n < kTokenMax) {
    pair->address[n++] = static_cast<char>(c);
    c = getc(file);
  }
  if (c != EOF) ungetc(c, file);
  pair->address[n] = '\0';
  pair->length = n;
  return true;
}

// A decimal number into the 64-bit time type. A number that does not fit is
// refused rather than wrapped or clamped: either would invent an expiry the
// file does not hold, and a clamped one would never end.
bool ReadExpiry(FILE* file, TimeValue* expireTime) {
  int c = SkipBlanks(file);
  bool negative = c == '-';
  if (c == '+' || c == '-') c = getc(file);
  if (!IsDigit(c)) return false;
  // The magnitude may reach 2^63 for the most negative time.
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
  uint64_t magnitude = 0;
  bool tooLarge = false;
  for (; IsDigit(c); c = getc(file)) {
    unsigned digit = static_cast<unsigned>(c - '0');
    if (magnitude > (limit - digit) / 10) tooLarge = true;
    if (!tooLarge) magnitude = magnitude * 10 + digit;
  }
  if (c != EOF) ungetc(c, file);
  if (tooLarge) return false;
  *expireTime = negative ? static_cast<TimeValue>(0 - magnitude) : static_cast<TimeValue>(magnitude);
  return true;
}

// The temporary file sits beside the target and its name is no longer than
// the target's ("Daderi_whitelist.new"), so it fits wherever the target fits.
// A target that is itself named ".new" gets ".tmp" beside it instead.
void TempPathFor(const char* path, char* temp, size_t size) {
  CopyText(temp, size, path);
  char* name = temp;
  for (char* p = temp; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  char* dot = strrchr(name, '.');
  size_t keep = static_cast<size_t>((dot ? dot : name + strlen(name)) - temp);
  CopyText(temp + keep, size - keep, ".new");
  if (strcmp(temp, path) == 0) CopyText(temp + keep, size - keep, ".tmp");
}

// Writes the whole text into a new file at temp and closes it; false, with
// *error set and no file left behind, when any step failed.
bool WriteWholeFile(const char* temp, const std::string& text, unsigned long* error) {
  FILE* file = OpenPrivateFile(temp, "wb");
  if (file == nullptr) {
    *error = LastFileError();
    return false;
  }
  bool ok = WriteTextModeString(file, text.c_str()) && fflush(file) == 0;
  ok = ok && FlushFileToDisk(file);
  if (!ok) *error = LastFileError();
  if (fclose(file) != 0 && ok) {
    *error = LastFileError();
    ok = false;
  }
  if (!ok) remove(temp);
  return ok;
}

bool IsLineBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Reads one token of the current line into *token, at most limit characters
// (the rest of a longer one stays in the stream); false at the line's end.
bool ReadLineToken(FILE* file, size_t limit, std::string* token) {
  int c;
  do {
    c = getc(file);
  } while (IsLineBlank(c));
  if (c == EOF || c == '\n') return false;
  token->clear();
  while (c != EOF && !IsCSpace(c) && token->size() < limit) {
    token->push_back(static_cast<char>(c));
    c = getc(file);
  }
  if (c != EOF) ungetc(c, file);
  return true;
}

// The rest of a field longer than the address's room, up to its own bound;
// what lies beyond that is dropped. False when something was.
bool ReadRestOfField(FILE* file, std::string* field) {
  bool whole = true;
  int c = getc(file);
  for (; c != EOF && !IsCSpace(c); c = getc(file)) {
    if (field->size() < kMostFieldChars) {
      field->push_back(static_cast<char>(c));
    } else {
      whole = false;
    }
  }
  if (c != EOF) ungetc(c, file);
  return whole;
}

void TakeField(const std::string& field, bool whole, WhitelistPair* pair) {
  if (field.compare(0, 4, "key=") == 0) {
    pair->key = field.substr(4);
  } else if (field.compare(0, 6, "ports=") == 0) {
    pair->ports = field.substr(6);
    pair->portsCut = !whole;
  } else {
    if (!pair->otherFields.empty()) pair->otherFields += ' ';
    pair->otherFields += field;
  }
}

// The fields after the expiry, up to the line's end or the first token that
// is no field, which is kept as the next pair's address.
void ReadFields(FILE* file, WhitelistPair* pair) {
  pair->key.clear();
  pair->ports.clear();
  pair->portsCut = false;
  pair->otherFields.clear();
  std::string token;
  while (ReadLineToken(file, kTokenMax, &token)) {
    if (token.find('=') == std::string::npos) {
      pair->carried = token;
      return;
    }
    bool whole = ReadRestOfField(file, &token);
    TakeField(token, whole, pair);
  }
}

}  // namespace

bool ReadWhitelistPair(FILE* file, WhitelistPair* pair) {
  if (!ReadToken(file, pair) || !ReadExpiry(file, &pair->expireTime)) return false;
  ReadFields(file, pair);
  return true;
}

std::string FormatWhitelistFields(const std::string& key, const std::string& ports,
                                  const std::string& otherFields) {
  std::string fields;
  if (!key.empty()) fields += " key=" + key;
  if (!ports.empty()) fields += " ports=" + ports;
  if (!otherFields.empty()) fields += " " + otherFields;
  return fields;
}

bool IsLenientDottedIPv4(const WhitelistPair& pair) {
  const char* p = pair.address;
  if (strlen(p) != pair.length) return false;
  for (int group = 0; group < 4; ++group) {
    if (group > 0 && *p++ != '.') return false;
    int value = 0;
    int digits = 0;
    for (; IsDigit(*p) && digits < 4; ++p, ++digits) value = value * 10 + (*p - '0');
    if (digits == 0 || digits > 3 || value > 255) return false;
  }
  return *p == '\0';
}

bool IsIPv6EntryText(const WhitelistPair& pair) {
  if (strlen(pair.address) != pair.length) return false;
  static const char kNetwork[] = "/64";
  const size_t suffix = sizeof kNetwork - 1;
  bool network = pair.length > suffix &&
                 memcmp(pair.address + pair.length - suffix, kNetwork, suffix) == 0;
  size_t length = network ? pair.length - suffix : pair.length;
  NetAddress address;
  if (!ParseAddress(pair.address, length, &address) || !address.isIPv6 ||
      IsMappedIPv4(address))
    return false;
  if (!network) return true;
  for (int i = 8; i < 16; ++i)
    if (address.bytes[i] != 0) return false;
  return true;
}

std::string PrintableToken(const WhitelistPair& pair) {
  std::string shown;
  size_t n = pair.length < kShownTokenMax ? pair.length : kShownTokenMax;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(pair.address[i]);
    shown.push_back(c > 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  if (pair.length > n) shown += "...";
  return shown;
}

bool ReplaceFileContent(const char* path, const std::string& text, unsigned long* error) {
  char temp[260];
  TempPathFor(path, temp, sizeof temp);
  if (!WriteWholeFile(temp, text, error)) return false;
  for (int attempt = 1; attempt <= kRenameAttempts; ++attempt) {
    if (ReplaceFileAtomically(temp, path)) return true;
    *error = LastFileError();
    // On Windows a reader that holds the old file open without delete
    // sharing (a scanner, a backup tool) refuses the rename for a moment.
    if (attempt < kRenameAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  remove(temp);
  return false;
}
