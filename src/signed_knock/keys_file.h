// The team's keys: the text of "Daderi_keys.txt", one key a line
//   <name> <64 hex secret> [ports=<list>] [ttl=<seconds>] [expires=<YYYY-MM-DD>] [disabled]
// with "#" comment lines and blank lines, read into a KeyRing that finds a
// key by its name in constant time. A named knock names its key, so the
// server never tries every key in turn. Each key's secret is a random 256-bit
// value used as the MAC key itself; it stays in memory and in the file, and
// no other text this module returns holds it.
#ifndef DADERI_SIGNED_KNOCK_KEYS_FILE_H
#define DADERI_SIGNED_KNOCK_KEYS_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "knock_crypto.h"
#include "key_name.h"
#include "port_list.h"

// A key's ttl= caps the admission's TTL, so it has the TTL setting's bounds:
// whatever the setting may hold can also be a cap, and no cap is shorter than
// a session needs to connect.
constexpr int32_t kLeastKeyTtlSeconds = 10;
constexpr int32_t kMostKeyTtlSeconds = 86400;

// A key's name as a fixed, terminated text, so that a lookup with a name
// taken from a datagram allocates nothing.
struct KeyName {
  char text[kMostKeyNameChars + 1] = {};
  bool operator==(const KeyName& o) const { return strcmp(text, o.text) == 0; }
};

struct KeyNameHash {
  size_t operator()(const KeyName& name) const;
};

// One key as read. The secret is wiped when the key goes.
struct TeamKey {
  KeyName name;
  uint8_t secret[kKnockKeyBytes] = {};
  PortList ports;              // every port when the line has no ports=
  int32_t ttlCap = 0;          // 0 when the line has no ttl=
  char expires[11] = {};       // "YYYY-MM-DD" as written, empty when it never expires
  int64_t expiresAt = INT64_MAX;  // the first Unix second at which it is expired
  bool disabled = false;

  TeamKey() = default;
  TeamKey(const TeamKey& other) = default;
  TeamKey& operator=(const TeamKey& other) = default;
  ~TeamKey();
  // Expired from the first second of the UTC day after its expiry date on.
  bool ExpiredAt(int64_t now) const { return now >= expiresAt; }
};

// A line of the file that was skipped, and why ("bad secret", ...), for the
// log line "Keys file line %d ignored: %s". The reason never holds the secret.
struct KeyLineProblem {
  int line;  // counted from 1
  std::string reason;
};

// The keys of one reading of the file, found by name.
class KeyRing {
 public:
  // The key of that name, or null. Names longer than kMostKeyNameChars are
  // never found.
  const TeamKey* Find(const char* name, size_t length) const;
  const TeamKey* Find(const char* name) const { return Find(name, strlen(name)); }
  // Adds the key unless its name is taken; false when it was.
  bool Add(const TeamKey& key);
  // The names in the order of the file, for listing.
  const std::vector<KeyName>& Names() const { return names_; }
  size_t Count() const { return keys_.size(); }

 private:
  std::unordered_map<KeyName, TeamKey, KeyNameHash> keys_;
  std::vector<KeyName> names_;
};

// A ttl= value: decimal digits, no leading zero, kLeastKeyTtlSeconds to
// kMostKeyTtlSeconds.
bool ParseKeyTtl(const char* text, size_t length, int32_t* ttl);
// An expires= value: "YYYY-MM-DD", a real date of the years 1970 to 9999
// (February 29 only in leap years); *expiresAt is the first second of the
// UTC day after it, so the key works through the whole of its last day.
bool ParseKeyExpiry(const char* text, size_t length, int64_t* expiresAt);
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (no
// timegm, which the Windows runtime lacks).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

// Reads a whole file's text (LF or CR LF lines) into *ring, replacing what it
// held. A line that is not a key is skipped and reported in *problems (when
// given), the other keys still count. A name already taken by an earlier line
// is skipped ("name repeated"): appending a line can never replace a key.
void ReadKeysText(const std::string& text, KeyRing* ring, std::vector<KeyLineProblem>* problems);

// The line for a new key, ended by "\n", with its optional fields only when
// set (ports= in canonical form); false when the name is not a key name.
// The one text that holds the secret: it goes into the keys file only.
bool FormatKeyLine(const TeamKey& key, std::string* line);

// Whether a line of the text, a key's or a skipped one, begins with the
// name: such a name is taken, since revoking a key marks every line of its
// name.
bool KeyNameTakenInText(const std::string& text, const char* name);

enum class KeyRevocation { kRevoked, kAlreadyDisabled, kUnknown };

// Marks the key of that name disabled in a file's text: " disabled" is added
// at the end of every line whose first field is the name and that is not
// disabled yet, before its line end, so that a line repaired later cannot
// bring the key back; every other byte stays as it was. kUnknown (text
// unchanged) when no line is a key of that name, kAlreadyDisabled when the
// key in force is disabled already (other lines of the name are still marked).
KeyRevocation RevokeKeyInText(const std::string& text, const char* name, std::string* revised);

#endif
