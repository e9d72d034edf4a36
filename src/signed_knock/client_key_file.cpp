/*
 * Reads and writes the text of a client key file. FormatClientKeyFile writes two comment lines and
 * then the three fields. ParseClientKeyFile walks the text a line at a time: FieldOf matches each
 * line's field name, HasBlank screens its value, and TakeValue fills the ClientKey through
 * ReadSecret, ReadPort or the key-name check. A flag per field refuses repeats, and Refuse turns
 * each failure into a reason and a false. The hex form of a secret passes through a local buffer
 * that is wiped once copied.
 */
#include "client_key_file.h"

#include <cstring>

const char kClientKeyFileSuffix[] = ".ddkey";

namespace {

const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs exactly two hex digits per secret byte, in either case; each pair becomes high*16+low, so
// "a7" gives 10*16+7 = 167.
bool ReadSecret(const std::string& text, size_t start, size_t length,
                uint8_t (&secret)[kKnockKeyBytes]) {
  if (length != 2 * kKnockKeyBytes) return false;
  for (size_t i = 0; i < kKnockKeyBytes; ++i) {
    int high = HexValue(text[start + 2 * i]);
    int low = HexValue(text[start + 2 * i + 1]);
    if (high < 0 || low < 0) return false;
    secret[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

// A decimal port, 1 to 65535, without a leading zero.
bool ReadPort(const std::string& text, size_t start, size_t length, uint16_t* port) {
  // The leading-zero test also refuses "0" itself, so a port of 0 is never read. Five digits keep
  // the sum far from overflow, and "65536" passes the length but is refused by the bound below.
  if (length == 0 || length > 5 || text[start] == '0') return false;
  uint32_t value = 0;
  for (size_t i = start; i < start + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool HasBlank(const std::string& text, size_t start, size_t length) {
  for (size_t i = start; i < start + length; ++i)
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') return true;
  return false;
}

enum Field { kName, kSecret, kPort, kFieldCount };
const char* const kFieldNames[kFieldCount] = {"name", "secret", "port"};

// A field name must match whole and exactly, so "name " or "Name" is an unknown field and gets -1.
int FieldOf(const std::string& text, size_t start, size_t length) {
  for (int f = 0; f < kFieldCount; ++f)
    if (strlen(kFieldNames[f]) == length && text.compare(start, length, kFieldNames[f]) == 0)
      return f;
  return -1;
}

bool Refuse(std::string* reason, int line, const std::string& what) {
  *reason = line > 0 ? "line " + std::to_string(line) + ": " + what : what;
  return false;
}

// Takes one value into *key; false when it is not a good value of its field.
bool TakeValue(const std::string& text, int field, size_t start, size_t length, ClientKey* key) {
  switch (field) {
    case kName:
      if (!IsKeyName(text.data() + start, length)) return false;
      memcpy(key->name.text, text.data() + start, length);
      key->name.text[length] = '\0';
      return true;
    case kSecret:
      return ReadSecret(text, start, length, key->secret);
    default:
      return ReadPort(text, start, length, &key->port);
  }
}

}  // namespace

ClientKey::~ClientKey() { WipeSecret(secret, sizeof secret); }

bool FormatClientKeyFile(const char* name, const uint8_t (&secret)[kKnockKeyBytes], uint16_t port,
                         std::string* text) {
  // Port 0 is refused because ReadPort would never read "port=0" back.
  if (!IsKeyName(name, strlen(name)) || port == 0) return false;
  char hex[2 * kKnockKeyBytes + 1];
  for (size_t i = 0; i < kKnockKeyBytes; ++i) {
    hex[2 * i] = kHexDigits[secret[i] >> 4];
    hex[2 * i + 1] = kHexDigits[secret[i] & 15];
  }
  hex[2 * kKnockKeyBytes] = '\0';
  *text = std::string("# Devededaza client key \"") + name +
          "\": keep this file private.\n"
          "# Knock with: daderi-knock --key-file " + name + kClientKeyFileSuffix + " HOST\n" +
          "name=" + name + "\nsecret=" + hex + "\nport=" + std::to_string(port) + "\n";
  // Only the hex copy is wiped; the returned text still holds the secret.
  WipeSecret(hex, sizeof hex);
  return true;
}

bool ParseClientKeyFile(const std::string& text, ClientKey* key, std::string* reason) {
  if (text.size() > kMostClientKeyFileBytes)
    return Refuse(reason, 0, "larger than " + std::to_string(kMostClientKeyFileBytes) + " bytes");
  bool seen[kFieldCount] = {};
  int line = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t length = end - start;
    // Only one CR just before the LF is dropped. Blank and comment lines are still counted below,
    // so a reason names the line as an editor numbers it.
    if (length > 0 && text[start + length - 1] == '\r') --length;
    ++line;
    // When no LF ends the last line, next lies past text.size() and the loop ends.
    size_t next = end + 1;
    if (length == 0 || text[start] == '#') {
      start = next;
      continue;
    }
    size_t equals = text.find('=', start);
    // The first '=' may lie on a later line, so one at or past this line's end means this line has
    // none. Further '=' characters after the first belong to the value.
    if (equals == std::string::npos || equals >= start + length)
      return Refuse(reason, line, "not a field=value line");
    int field = FieldOf(text, start, equals - start);
    if (field < 0) return Refuse(reason, line, "unknown field");
    if (seen[field]) return Refuse(reason, line, std::string(kFieldNames[field]) + " given twice");
    size_t valueStart = equals + 1;
    size_t valueLength = start + length - valueStart;
    if (HasBlank(text, valueStart, valueLength) ||
        !TakeValue(text, field, valueStart, valueLength, key))
      return Refuse(reason, line, std::string("bad ") + kFieldNames[field]);
    seen[field] = true;
    start = next;
  }
  if (!seen[kName]) return Refuse(reason, 0, "no name");
  if (!seen[kSecret]) return Refuse(reason, 0, "no secret");
  // A missing port is set to 0 here, so a ClientKey that already held a port does not keep it.
  if (!seen[kPort]) key->port = 0;
  return true;
}
