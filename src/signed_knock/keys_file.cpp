/*
 * Turns the keys file's text into a KeyRing and writes keys back a line at a time. ReadKeysText
 * cuts the text with ForEachLine and drops a line's CR with WithoutCr. SplitLine then splits the
 * line into tokens, and ReadKeyLine reads the name, the secret and, through ReadOptionalField, the
 * optional fields into a fresh TeamKey. The ring takes that key unless its name is taken.
 * FormatKeyLine writes a line in the same form. RevokeKeyInText and KeyNameTakenInText work on the
 * raw text's tokens, so bytes they do not mark stay as they were.
 */
#include "keys_file.h"

#include <cstdio>

#include "hash_mix.h"
#include "knock_text.h"

namespace {

const int64_t kSecondsPerDay = 86400;
const uint64_t kNameHashSeed = 0x6b65796e616d6573ULL;
// Unknown fields quoted in a reason are cut, so a pasted blob cannot flood
// the log.
const size_t kMostQuotedChars = 24;
const char kHexDigits[] = "0123456789abcdef";

// A field of a line, as a knock's text has them.
using Token = KnockField;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of a line, split at runs of blanks.
std::vector<Token> SplitLine(const char* line, size_t length) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < length) {
    while (i < length && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < length && !IsBlank(line[i])) ++i;
    if (i > start) tokens.push_back({line + start, i - start});
  }
  return tokens;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;  // a secret pasted from elsewhere
  return -1;
}

bool ReadSecret(const Token& token, uint8_t (&secret)[kKnockKeyBytes]) {
  if (token.length != 2 * kKnockKeyBytes) return false;
  for (size_t i = 0; i < kKnockKeyBytes; ++i) {
    int high = HexValue(token.start[2 * i]);
    int low = HexValue(token.start[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    secret[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

// Empty digits are refused, but nothing here checks overflow. Callers bound the length first: five
// digits for a ttl, four and two for a date.
bool ReadDigits(const char* text, size_t length, uint32_t* value) {
  uint32_t read = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    read = read * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  *value = read;
  return length > 0;
}

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(uint32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysInMonth(uint32_t year, uint32_t month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12 to index kDays; ParseKeyExpiry checks this earlier in the same || chain.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::string Quoted(const Token& token) {
  std::string shown = "\"";
  for (size_t i = 0; i < token.length && i < kMostQuotedChars; ++i)
    shown += token.start[i] >= 0x20 && token.start[i] < 0x7f ? token.start[i] : '?';
  if (token.length > kMostQuotedChars) shown += "...";
  return shown + "\"";
}

// The optional fields after the secret, each at most once; false with
// *reason set at the first that is wrong.
bool ReadOptionalField(const Token& token, TeamKey* key, unsigned* seen, std::string* reason) {
  struct Kind {
    const char* prefix;
    unsigned bit;
  };
  // Each bit marks its field in *seen. "disabled" must be the whole token, while the others only
  // begin it. No prefix begins another, so at most one kind matches.
  static const Kind kKinds[] = {{"ports=", 1}, {"ttl=", 2}, {"expires=", 4}, {"disabled", 8}};
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (k.bit == 8 ? token.Is(k.prefix) : token.StartsWith(k.prefix)) kind = &k;
  if (kind == nullptr) {
    *reason = "unknown field " + Quoted(token);
    return false;
  }
  if (*seen & kind->bit) {
    *reason = std::string("field repeated: ") + kind->prefix;
    return false;
  }
  *seen |= kind->bit;
  // For "disabled", skip covers the whole token and leaves an empty value.
  size_t skip = kind->bit == 8 ? token.length : strlen(kind->prefix);
  std::string value(token.start + skip, token.length - skip);
  switch (kind->bit) {
    case 1:
      if (value.find('\0') != std::string::npos) {
        *reason = "bad port list: NUL byte";  // the list would end there unseen
        return false;
      }
      return ParsePortList(value.c_str(), &key->ports, reason);
    case 2:
      if (ParseKeyTtl(value.data(), value.size(), &key->ttlCap)) return true;
      *reason = "bad ttl";
      return false;
    case 4:
      if (!ParseKeyExpiry(value.data(), value.size(), &key->expiresAt)) {
        *reason = "bad date";
        return false;
      }
      // ParseKeyExpiry accepts only ten bytes, which fit expires with its terminator; the date is
      // kept as written so that FormatKeyLine can write it back.
      memcpy(key->expires, value.data(), value.size());
      key->expires[value.size()] = '\0';
      return true;
    default:
      key->disabled = true;
      return true;
  }
}

enum class LineKind { kBlank, kKey, kBad };

LineKind ReadKeyLine(const char* line, size_t length, TeamKey* key, std::string* reason) {
  std::vector<Token> tokens = SplitLine(line, length);
  // Only a first token beginning with '#' makes a comment; a '#' later on a key line is read as an
  // unknown field.
  if (tokens.empty() || tokens[0].start[0] == '#') return LineKind::kBlank;
  if (!IsKeyName(tokens[0].start, tokens[0].length)) {
    *reason = "bad name";
    return LineKind::kBad;
  }
  memcpy(key->name.text, tokens[0].start, tokens[0].length);
  key->name.text[tokens[0].length] = '\0';
  if (tokens.size() < 2) {
    *reason = "no secret";
    return LineKind::kBad;
  }
  if (!ReadSecret(tokens[1], key->secret)) {
    *reason = "bad secret";
    return LineKind::kBad;
  }
  unsigned seen = 0;
  for (size_t i = 2; i < tokens.size(); ++i)
    if (!ReadOptionalField(tokens[i], key, &seen, reason)) return LineKind::kBad;
  return LineKind::kKey;
}

// Calls visit(start, length) for each line of text, without its LF; a CR
// before the LF stays in the line.
template <class Visit>
void ForEachLine(const std::string& text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    visit(start, end - start);
    start = end + 1;
  }
}

size_t WithoutCr(const std::string& text, size_t start, size_t length) {
  return length > 0 && text[start + length - 1] == '\r' ? length - 1 : length;
}

// The fields of the line at start, length bytes, without a CR at its end.
std::vector<Token> LineTokens(const std::string& text, size_t start, size_t length) {
  return SplitLine(text.data() + start, WithoutCr(text, start, length));
}

}  // namespace

size_t KeyNameHash::operator()(const KeyName& name) const {
  // Equality uses strcmp, and the hash reads the text up to the same terminator, so equal names
  // hash alike.
  return static_cast<size_t>(HashText(kNameHashSeed, name.text));
}

TeamKey::~TeamKey() { WipeSecret(secret, sizeof secret); }

const TeamKey* KeyRing::Find(const char* name, size_t length) const {
  if (length == 0 || length > kMostKeyNameChars) return nullptr;
  KeyName wanted;
  // wanted starts all zero and length is at most kMostKeyNameChars, so its last byte stays a
  // terminator.
  memcpy(wanted.text, name, length);
  // A NUL inside the name would find a shorter one.
  if (strlen(wanted.text) != length) return nullptr;
  auto found = keys_.find(wanted);
  return found == keys_.end() ? nullptr : &found->second;
}

bool KeyRing::Add(const TeamKey& key) {
  // When the name is taken, emplace changes nothing and names_ is left alone too, so names_ lists
  // each key of keys_ once.
  if (!keys_.emplace(key.name, key).second) return false;
  names_.push_back(key.name);
  return true;
}

bool ParseKeyTtl(const char* text, size_t length, int32_t* ttl) {
  uint32_t value = 0;
  // A leading zero and more than five digits are refused before ReadDigits, so the value stays
  // below 100000 ahead of the bounds check; "010" is refused.
  if (length == 0 || length > 5 || text[0] == '0' || !ReadDigits(text, length, &value)) return false;
  if (value < kLeastKeyTtlSeconds || value > kMostKeyTtlSeconds) return false;
  *ttl = static_cast<int32_t>(value);
  return true;
}

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Counted in eras of 400 years from March 1 of year 0, so that the leap
  // day falls at the end of each counted year.
  year -= month <= 2 ? 1 : 0;
  // Rounds the division toward minus infinity for negative years.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970, month 1, day 1: year becomes 1969, era 4, yearOfEra 369, monthFromMarch 10,
  // dayOfYear 306, dayOfEra 135080. 4*146097+135080 is 719468, so the result is 0.
  return era * 146097 + dayOfEra - 719468;
}

bool ParseKeyExpiry(const char* text, size_t length, int64_t* expiresAt) {
  if (length != 10 || text[4] != '-' || text[7] != '-') return false;
  uint32_t year = 0, month = 0, day = 0;
  if (!ReadDigits(text, 4, &year) || !ReadDigits(text + 5, 2, &month) ||
      !ReadDigits(text + 8, 2, &day))
    return false;
  // The || chain stops at the first true, so DaysInMonth only sees a checked month. February 29 of
  // a year that is not a leap year is over its 28 and refused.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  *expiresAt = (DaysFromCivil(year, month, day) + 1) * kSecondsPerDay;
  return true;
}

void ReadKeysText(const std::string& text, KeyRing* ring, std::vector<KeyLineProblem>* problems) {
  *ring = KeyRing();
  int number = 0;
  ForEachLine(text, [&](size_t start, size_t length) {
    // Every line is counted, blank and comment ones too, so numbers match the file's lines from 1.
    ++number;
    // A fresh TeamKey for each line, so no field of an earlier line carries over.
    TeamKey key;
    std::string reason;
    LineKind kind = ReadKeyLine(text.data() + start, WithoutCr(text, start, length), &key, &reason);
    // The first good line of a name wins; a later good line of it is reported as "name repeated".
    if (kind == LineKind::kKey && !ring->Add(key)) {
      kind = LineKind::kBad;
      reason = "name repeated";
    }
    if (kind == LineKind::kBad && problems != nullptr) problems->push_back({number, reason});
  });
}

bool FormatKeyLine(const TeamKey& key, std::string* line) {
  if (!IsKeyName(key.name.text, strlen(key.name.text))) return false;
  char secret[2 * kKnockKeyBytes + 1];
  for (size_t i = 0; i < kKnockKeyBytes; ++i) {
    secret[2 * i] = kHexDigits[key.secret[i] >> 4];
    secret[2 * i + 1] = kHexDigits[key.secret[i] & 15];
  }
  secret[2 * kKnockKeyBytes] = '\0';
  *line = std::string(key.name.text) + " " + secret;
  // Only the hex buffer is wiped; *line keeps the secret.
  WipeSecret(secret, sizeof secret);
  // Each optional field is written only when it differs from a new TeamKey's default, which is
  // what a line without that field reads as.
  if (!key.ports.EveryPort()) *line += " ports=" + FormatPortList(key.ports);
  if (key.ttlCap != 0) *line += " ttl=" + std::to_string(key.ttlCap);
  if (key.expires[0] != '\0') *line += std::string(" expires=") + key.expires;
  if (key.disabled) *line += " disabled";
  *line += "\n";
  return true;
}

KeyRevocation RevokeKeyInText(const std::string& text, const char* name, std::string* revised) {
  KeyRing ring;
  // The outcome follows the key in force, the first good line of the name. The marking below
  // touches every line whose first field is the name, good or skipped.
  ReadKeysText(text, &ring, nullptr);
  const TeamKey* key = ring.Find(name);
  *revised = text;
  if (key == nullptr) return KeyRevocation::kUnknown;
  KeyRevocation outcome = key->disabled ? KeyRevocation::kAlreadyDisabled : KeyRevocation::kRevoked;
  std::string marked;
  marked.reserve(text.size() + 16);
  ForEachLine(text, [&](size_t start, size_t length) {
    // content leaves out the CR, so " disabled" lands before it and a CR LF end stays whole.
    size_t content = WithoutCr(text, start, length);
    std::vector<Token> tokens = LineTokens(text, start, length);
    bool ours = !tokens.empty() && tokens[0].Is(name);
    bool disabled = false;
    // A line that holds a "disabled" token anywhere after its first field is left as it is.
    for (size_t i = 1; i < tokens.size(); ++i) disabled = disabled || tokens[i].Is("disabled");
    marked.append(text, start, content);
    if (ours && !disabled) marked += " disabled";
    marked.append(text, start + content, length - content);
    // start+length below text.size() means an LF followed. A last line without one gets none, so
    // the text ends as it did.
    if (start + length < text.size()) marked += '\n';
  });
  *revised = marked;
  return outcome;
}

bool KeyNameTakenInText(const std::string& text, const char* name) {
  bool taken = false;
  ForEachLine(text, [&](size_t start, size_t length) {
    std::vector<Token> tokens = LineTokens(text, start, length);
    // Only the first token is compared and nothing is parsed, so lines that ReadKeysText skips
    // count as well.
    taken = taken || (!tokens.empty() && tokens[0].Is(name));
  });
  return taken;
}
