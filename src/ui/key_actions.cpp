/*
 * Carries out the key actions given on the command line. RunKeyAction sends the parsed options to
 * AddKey, RevokeKey or ListKeys. Each of these appends its messages to a console string and
 * returns the exit code, and Report writes each message to the log as well. AddKey checks the new
 * key's fields and that its name is free, draws a secret, writes the client key file and only then
 * appends the key's line. RevokeKey marks the key in the keys file, then has the running service
 * close the key's admissions, or closes them through the link when no service runs. Text that held
 * a secret is kept in SecretText so that it is wiped when let go.
 */
#include "key_actions.h"

#include <cstdio>
#include <cstring>

#include "client_key_file.h"
#include "data_files.h"
#include "event_log.h"
#include "file_access.h"
#include "keys_file.h"
#include "keys_store.h"
#include "knock_crypto.h"
#include "port_list.h"
#include "seams.h"
#include "settings.h"
#include "text_file.h"
#include "whitelist_file.h"

namespace {

// How often --revoke-key looks at the whitelist file while it waits for the
// service.
constexpr int kServiceCheckMs = 100;
// Typed text quoted in a message is cut, and shows only printable ASCII, so
// a pasted blob cannot flood the console or forge a line of the log.
constexpr size_t kMostQuotedChars = 40;

// Wipes a text that held a secret before it is let go.
class SecretText {
 public:
  // An empty string holds nothing to wipe, so it is skipped.
  ~SecretText() {
    if (!text.empty()) WipeSecret(&text[0], text.size());
  }
  std::string text;
};

// Every byte outside 0x20..0x7e shows as '?'; a signed char of 0x80 or more is negative and falls
// in that case. Typed "ab\x01c" gives "ab?c" in quotes; a 45-character text gives its first 40
// characters and "...".
std::string Quoted(const std::string& typed) {
  std::string shown = "\"";
  for (size_t i = 0; i < typed.size() && i < kMostQuotedChars; ++i)
    shown += typed[i] >= 0x20 && typed[i] < 0x7f ? typed[i] : '?';
  if (typed.size() > kMostQuotedChars) shown += "...";
  return shown + "\"";
}

// Says the same on the console and in the log, and gives the exit code.
int Report(std::string* console, const std::string& message, int code) {
  *console += message + "\n";
  // The message goes in as an argument, not as the format, so a '%' in typed text is logged as it
  // stands.
  LogEvent("%s", message.c_str());
  return code;
}

int Refuse(std::string* console, const std::string& message) { return Report(console, message, 1); }

// The part of keysFilePath up to and including its last slash or backslash, for example "a\b\keys"
// gives "a\b\". It is empty when the path has no separator, so the client key file is then named
// relative to the current directory.
std::string DataDirectory() {
  std::string path = keysFilePath;
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The new key's fields from the options, or the refusal's message.
bool ReadNewKey(const ProgramOptions& options, TeamKey* key, std::string* refusal) {
  const std::string& name = options.keyName;
  // The name is checked first because the copy below takes its length as given.
  if (!IsKeyName(name.data(), name.size())) {
    *refusal = "Key not added: bad name " + Quoted(name) +
               " (1 to 32 of a-z, 0-9, '.', '_' and '-').";
    return false;
  }
  memcpy(key->name.text, name.data(), name.size());
  std::string reason;
  if (!ParsePortList(options.keyPorts.c_str(), &key->ports, &reason)) {
    *refusal = "Key not added: " + reason + ".";
    return false;
  }
  // With no ttl option, ttlCap keeps the value the TeamKey was made with; TtlText shows 0 as
  // "none".
  if (!options.keyTtl.empty() &&
      !ParseKeyTtl(options.keyTtl.data(), options.keyTtl.size(), &key->ttlCap)) {
    *refusal = "Key not added: bad ttl " + Quoted(options.keyTtl) + " (whole seconds from " +
               std::to_string(kLeastKeyTtlSeconds) + " to " + std::to_string(kMostKeyTtlSeconds) +
               ").";
    return false;
  }
  // With no expiry, expires is left as it was made, and ExpiryText shows an empty one as "never".
  if (options.keyExpires.empty()) return true;
  if (!ParseKeyExpiry(options.keyExpires.data(), options.keyExpires.size(), &key->expiresAt)) {
    *refusal = "Key not added: bad date " + Quoted(options.keyExpires) +
               " (YYYY-MM-DD, a real date).";
    return false;
  }
  // A date that reads well but has already passed is refused too.
  if (key->ExpiredAt(CurrentTime())) {
    *refusal = "Key not added: bad date: " + options.keyExpires + " has passed.";
    return false;
  }
  memcpy(key->expires, options.keyExpires.data(), options.keyExpires.size());
  return true;
}

// The key's fields as the console and the log show them.
std::string PortsText(const PortList& ports) {
  return ports.EveryPort() ? std::string("every port") : FormatPortList(ports);
}
std::string TtlText(int32_t ttlCap) {
  return ttlCap == 0 ? std::string("none") : std::to_string(ttlCap);
}
std::string ExpiryText(const char* expires) {
  return expires[0] == '\0' ? std::string("never") : std::string(expires);
}

// Writes NAME.ddkey with the data files' access list; the refusal's message
// when that failed.
bool WriteClientKeyFile(const TeamKey& key, const std::string& path, std::string* refusal) {
  // The settings are loaded so that the port written into the client key file is the saved one; it
  // is cut to 16 bits.
  LoadSettings();
  SecretText text;
  unsigned long error = 0;
  uint16_t port = static_cast<uint16_t>(SnapshotSettings().Port);
  // When formatting fails, the write is not tried, so error stays 0 and the message says error=0.
  if (!FormatClientKeyFile(key.name.text, key.secret, port, &text.text) ||
      !ReplaceFileContent(path.c_str(), text.text, &error)) {
    *refusal = "Key not added: the client key file " + path + " could not be written, error=" +
               std::to_string(error) + ".";
    return false;
  }
  return true;
}

// The admissions the key opened that the whitelist file lists now.
size_t ListedAdmissions(const std::string& name) {
  std::string text;
  unsigned long error = 0;
  // The count is taken over whatever text the read leaves, read up to 16 MiB (16 << 20 bytes).
  ReadPrivateFile(whitelistFilePath, 16u << 20, &text, &error);
  return CountKeyAdmissions(text, name);
}

// The running service closes the key's admissions itself: asked to read the
// keys file now, it removes them from its whitelist and the file. Waits,
// bounded, until the file lists none.
bool CloseThroughService(const std::string& name, const KeyServiceLink& link,
                         std::string* failure) {
  if (!link.reloadKeys()) {
    *failure = "the service could not be asked to read the keys file";
    return false;
  }
  // The file is checked before each pause. With a waitLimitMs of 5000, there are at most 50 pauses
  // of 100 ms before the wait is given up. The message shows whole seconds, so 2500 ms shows as 2.
  for (int waited = 0; ListedAdmissions(name) != 0; waited += kServiceCheckMs) {
    if (waited >= link.waitLimitMs) {
      *failure = "the service had not closed its admissions after " +
                 std::to_string(link.waitLimitMs / 1000) + " seconds";
      return false;
    }
    link.pause(kServiceCheckMs);
  }
  return true;
}

const char* StateText(const TeamKey& key, TimeValue now) {
  // A disabled key shows as disabled even when it has also expired.
  if (key.disabled) return "disabled";
  return key.ExpiredAt(now) ? "expired" : "active";
}

std::string ListRow(const char* name, const std::string& ports, const std::string& ttl,
                    const std::string& expires, const char* state) {
  char row[1024];
  // The columns are padded to 32, 24, 7 and 10 characters; a longer row is cut at 1023 characters.
  snprintf(row, sizeof row, "%-32s  %-24s  %-7s  %-10s  %s\n", name, ports.c_str(), ttl.c_str(),
           expires.c_str(), state);
  return row;
}

// What --add-key says once the key is in the file: on the console where the
// client key file is and how it is used, in the log the same without advice.
int ReportAdded(const TeamKey& key, const std::string& path, std::string* console) {
  std::string name = key.name.text;
  std::string ports = PortsText(key.ports);
  std::string ttl = TtlText(key.ttlCap);
  std::string expires = ExpiryText(key.expires);
  *console += "Key " + name + " added: ports " + ports + ", TTL cap " + ttl + ", expires " +
              expires + ".\n" + "Client key file: " + path + "\n" +
              "It holds the key's secret: hand it to the key's holder privately. They knock "
              "with:\n  daderi-knock --key-file " + name + kClientKeyFileSuffix + " HOST\n";
  LogEvent("Key %s added (ports %s, TTL cap %s, expires %s); client key file %s", name.c_str(),
           ports.c_str(), ttl.c_str(), expires.c_str(), path.c_str());
  return 0;
}

}  // namespace

// Counts lines, at most one per line, that hold " key=NAME" followed by a blank, tab, CR, LF or
// the end of the text. For the name "ops", a line with " key=ops ports=" counts, and one with only
// " key=ops2" does not.
size_t CountKeyAdmissions(const std::string& whitelistText, const std::string& name) {
  const std::string token = " key=" + name;
  size_t count = 0;
  size_t start = 0;
  while (start < whitelistText.size()) {
    size_t end = whitelistText.find('\n', start);
    if (end == std::string::npos) end = whitelistText.size();
    // A match found past the line's end belongs to a later line, so this line's search stops
    // there.
    for (size_t at = whitelistText.find(token, start); at != std::string::npos && at < end;
         at = whitelistText.find(token, at + 1)) {
      size_t after = at + token.size();
      char next = after < whitelistText.size() ? whitelistText[after] : '\n';
      if (next == ' ' || next == '\t' || next == '\r' || next == '\n') {
        ++count;
        // One admission per line, however often the token appears on it.
        break;
      }
    }
    // After the last line, start passes the text's size and the loop ends.
    start = end + 1;
  }
  return count;
}

std::string ClientKeyFilePath(const std::string& name) {
  return DataDirectory() + name + kClientKeyFileSuffix;
}

int AddKey(const ProgramOptions& options, const KeyServiceLink& link, std::string* console) {
  TeamKey key;
  std::string refusal;
  if (!ReadNewKey(options, &key, &refusal)) return Refuse(console, refusal);
  SecretText keys;
  unsigned long error = 0;
  // A failed read is accepted only when the keys file does not exist yet, so that the first key
  // can create it.
  if (!ReadPrivateFile(keysFilePath, kMostKeysFileBytes, &keys.text, &error) &&
      ReadFileAccess(keysFilePath) != FileAccess::kMissing)
    return Refuse(console, "Key not added: the keys file could not be read, error=" +
                               std::to_string(error) + ".");
  // The name is checked against the file's text, so disabled keys hold their names as well.
  if (KeyNameTakenInText(keys.text, options.keyName.c_str()))
    return Refuse(console, "Key not added: the name " + options.keyName +
                               " is taken (the keys file has a key of that name, perhaps "
                               "disabled).");
  if (!FillRandomBytes(key.secret, sizeof key.secret))
    return Refuse(console, "Key not added: the system's random generator failed.");
  std::string path = ClientKeyFilePath(options.keyName);
  // The client key file is written before the key line is appended. If the append fails, the file
  // is removed below, so no client key file is left for a key that is not in the keys file.
  if (!WriteClientKeyFile(key, path, &refusal)) return Refuse(console, refusal);
  SecretText line;
  if (!FormatKeyLine(key, &line.text) || !AppendKeyLine(line.text, &error)) {
    remove(path.c_str());
    return Refuse(console, "Key not added: the keys file could not be written, error=" +
                               std::to_string(error) + ".");
  }
  // Best effort: a service that misses the request sees the file's change
  // by itself within two seconds.
  if (link.runs()) link.reloadKeys();
  return ReportAdded(key, path, console);
}

int RevokeKey(const std::string& name, const KeyServiceLink& link, std::string* console) {
  // RevokeKeyInFile sets the outcome; kUnknown means no key has that name.
  KeyRevocation outcome = KeyRevocation::kUnknown;
  unsigned long error = 0;
  if (!RevokeKeyInFile(name.c_str(), &outcome, &error))
    return Refuse(console, "Key not revoked: the keys file could not be read or written, error=" +
                               std::to_string(error) + ".");
  if (outcome == KeyRevocation::kUnknown)
    return Refuse(console, "Key not revoked: no key is named " + Quoted(name) + ".");
  const char* done =
      outcome == KeyRevocation::kRevoked ? " revoked" : " was disabled already";
  if (link.runs()) {
    // The admissions are counted before the service is asked to close them; this is the number
    // reported afterwards.
    size_t listed = ListedAdmissions(name);
    std::string failure;
    if (!CloseThroughService(name, link, &failure))
      return Report(console, "Key " + name + done + ", but " + failure + ".", 1);
    return Report(console, "Key " + name + done + "; the service closed its " +
                               std::to_string(listed) + " admissions.", 0);
  }
  // With no service running, the link closes the listed admissions itself and returns how many it
  // closed.
  size_t closed = link.closeListedAdmissions(name.c_str());
  return Report(console, "Key " + name + done + "; " + std::to_string(closed) +
                             " admissions closed.", 0);
}

int ListKeys(std::string* console) {
  KeyRing ring;
  FileStamp stamp;
  // FileStamp is not used afterwards; LoadKeysFile is given it only because it takes one.
  if (!LoadKeysFile(&ring, &stamp))
    return Refuse(console, "Keys not listed: the keys file could not be read.");
  *console += "Keys in " + std::string(keysFilePath) + ":\n";
  *console += ListRow("NAME", "PORTS", "TTL CAP", "EXPIRES", "STATE");
  TimeValue now = CurrentTime();
  // The rows follow the order of ring.Names(), and each name is looked up for its key's fields.
  for (const KeyName& name : ring.Names()) {
    const TeamKey* key = ring.Find(name.text);
    *console += ListRow(key->name.text, PortsText(key->ports), TtlText(key->ttlCap),
                        ExpiryText(key->expires), StateText(*key, now));
  }
  if (ring.Count() == 0) *console += "(none)\n";
  LogEvent("Keys listed: %lu.", static_cast<unsigned long>(ring.Count()));
  return 0;
}

int RunKeyAction(const ProgramOptions& options, const KeyServiceLink& link, std::string* console) {
  // An error in reading the options is refused before any action runs.
  if (!options.error.empty()) return Refuse(console, options.error);
  switch (options.action) {
    case ProgramAction::kAddKey:
      return AddKey(options, link, console);
    case ProgramAction::kRevokeKey:
      return RevokeKey(options.keyName, link, console);
    case ProgramAction::kListKeys:
      return ListKeys(console);
    // Any other action reaching here exits with code 1.
    default:
      return Refuse(console, "Not a key action.");
  }
}
