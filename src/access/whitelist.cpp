#include "whitelist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data_files.h"
#include "event_log.h"
#include "firewall_rules.h"
#include "given_up.h"
#include "key_name.h"
#include "settings.h"
#include "text_file.h"
#include "whitelist_file.h"
#include "whitelist_store.h"

std::vector<WhitelistEntry> Whitelist;

namespace {

// Serialises the rewrites of the file and keeps a restore from reading it
// while it is being replaced. A rewrite takes its snapshot of the list only
// after it holds this lock, so rewrites reach the file in the order of their
// snapshots and the last one always leaves the newest list behind. It is
// always taken before accessLock, never while holding it, and accessLock is
// held for the snapshot alone: no file I/O ever happens under accessLock.
std::mutex whitelistFileLock;

std::vector<WhitelistEntry>::iterator FindEntry(const char* address) {
  return std::find_if(Whitelist.begin(), Whitelist.end(),
                      [address](const WhitelistEntry& e) { return e.ip == address; });
}

std::string FormatEntryLine(const WhitelistEntry& entry) {
  char expiry[32];
  snprintf(expiry, sizeof expiry, " %lld", static_cast<long long>(entry.expireTime));
  return entry.ip + expiry +
         FormatWhitelistFields(entry.key, FormatPortList(entry.ports), entry.otherFields) + "\n";
}

// "%s %lld" and the entry's fields for each entry, in list order. Caller
// holds accessLock.
std::string FormatWhitelist(const std::vector<WhitelistEntry>& list) {
  std::string text;
  text.reserve(list.size() * 24);
  for (const WhitelistEntry& entry : list) text += FormatEntryLine(entry);
  return text;
}

// Fields of other names go back into the file only, never into a command or
// the log; those with bytes that are not printable are left out all the same.
bool IsPrintableText(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

// The entry of a pair whose address passed; false, with the refusal logged,
// when its key or ports cannot be read: a list that cannot be read must not
// become every port.
bool EntryOfPair(const WhitelistPair& pair, WhitelistEntry* entry) {
  std::string shown = PrintableToken(pair);
  if (!pair.key.empty() && !IsKeyName(pair.key.data(), pair.key.size())) {
    LogEvent("Whitelist entry ignored, bad key name: %s", shown.c_str());
    return false;
  }
  PortList ports;
  if (pair.portsCut || !ParsePortList(pair.ports.c_str(), &ports, nullptr) ||
      (pair.ports.find('\0') != std::string::npos)) {
    LogEvent("Whitelist entry ignored, bad port list: %s", shown.c_str());
    return false;
  }
  *entry = {pair.address, pair.expireTime, pair.key, ports,
            IsPrintableText(pair.otherFields) ? pair.otherFields : std::string()};
  return true;
}

// The unexpired pairs of the file, in file order. False when the file cannot
// be opened. A pair whose address is neither plain IPv4 text nor the one
// text of an IPv6 address or /64 network is left out and
// named in the log, so a tampered file cannot smuggle a keyword or a range
// into a netsh command.
bool ReadWhitelistFile(TimeValue now, std::vector<WhitelistEntry>* entries) {
  std::lock_guard<std::mutex> fileHold(whitelistFileLock);
  FILE* file = OpenPrivateFile(whitelistFilePath, "rb");
  if (file == nullptr) return false;
  WhitelistPair pair;
  while (ReadWhitelistPair(file, &pair)) {
    if (pair.expireTime <= now) continue;
    if (IsLenientDottedIPv4(pair) || IsIPv6EntryText(pair)) {
      WhitelistEntry entry;
      if (EntryOfPair(pair, &entry)) entries->push_back(entry);
    } else if (memchr(pair.address, ':', pair.length) != nullptr) {
      LogEvent("Whitelist entry ignored, not an IPv6 address or /64 network: %s",
               PrintableToken(pair).c_str());
    } else {
      LogEvent("Whitelist entry ignored, not an IPv4 address: %s", PrintableToken(pair).c_str());
    }
  }
  fclose(file);
  return true;
}

// Caller holds whitelistFileLock. A failed rewrite leaves the old file
// whole. Unnoticed, a revoked address would come back from the old file at
// the next start.
void WriteWhitelistFile(const std::string& text) {
  unsigned long error = 0;
  if (!ReplaceFileContent(whitelistFilePath, text, &error))
    LogEvent("Whitelist file could not be written, error=%lu.", error);
}

// Moves the entries the key admitted out of *list; their addresses.
std::vector<std::string> TakeEntriesOfKey(std::vector<WhitelistEntry>* list, const char* key) {
  std::vector<std::string> taken;
  auto ofKey = [key](const WhitelistEntry& e) { return e.key == key; };
  for (const WhitelistEntry& e : *list)
    if (ofKey(e)) taken.push_back(e.ip);
  list->erase(std::remove_if(list->begin(), list->end(), ofKey), list->end());
  return taken;
}

void CloseRevokedAdmissions(const std::vector<std::string>& addresses, const char* key) {
  for (const std::string& address : addresses) {
    DeleteAllowRules(address.c_str());
    LogEvent("Whitelist removed: %s (key %s revoked)", address.c_str(), key);
  }
}

}  // namespace

std::vector<WhitelistEntry> WhitelistSnapshot() {
  std::lock_guard<std::mutex> hold(AccessLock());
  return Whitelist;
}

size_t WhitelistCount() {
  std::lock_guard<std::mutex> hold(AccessLock());
  return Whitelist.size();
}

// A worker that was given up writes no file and changes no entry: by then the
// whitelist belongs to a later run or to the operator's maintenance command.
void SaveWhitelist() {
  std::lock_guard<std::mutex> fileHold(whitelistFileLock);
  if (ThisThreadGivenUp()) return;
  std::string text;
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    text = FormatWhitelist(Whitelist);
  }
  WriteWhitelistFile(text);
}

bool DefaultAdmissionTerms(AdmissionTerms* terms) {
  SettingsRecord settings = SnapshotSettings();
  terms->ttl = settings.TTL;
  terms->key.clear();
  return ParsePortList(settings.AdmitPorts, &terms->ports, nullptr);
}

bool GrantAccess(const char* address) {
  AdmissionTerms terms;
  if (!DefaultAdmissionTerms(&terms)) {
    LogEvent("Admission refused: AdmitPorts is not a port list: %s", address);
    return false;
  }
  GrantAccess(address, terms);
  return true;
}

namespace {

// " (key alice, ports tcp/3389,udp/3389)" for an admission by a key or held
// to some ports; nothing for one by a password to every port, whose lines
// stay as they always were.
std::string TermsSuffix(const AdmissionTerms& terms) {
  std::string parts;
  if (!terms.key.empty()) parts = "key " + terms.key;
  if (!terms.ports.EveryPort()) {
    if (!parts.empty()) parts += ", ";
    parts += "ports " + FormatPortList(terms.ports);
  }
  return parts.empty() ? parts : " (" + parts + ")";
}

}  // namespace

void GrantAccess(const char* address, const AdmissionTerms& terms) {
  TimeValue now = CurrentTime();
  TimeValue expireTime = TimeAfter(now, terms.ttl);
  bool refreshed = false;
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    if (ThisThreadGivenUp()) return;
    auto entry = FindEntry(address);
    refreshed = entry != Whitelist.end();
    if (refreshed) {
      entry->expireTime = expireTime;
      entry->key = terms.key;
      entry->ports = terms.ports;
    } else {
      Whitelist.push_back({address, expireTime, terms.key, terms.ports, std::string()});
    }
  }
  AddAllowRules(address, terms.ports);
  SaveWhitelist();
  std::string suffix = TermsSuffix(terms);
  if (refreshed) {
    LogEvent("Whitelist refreshed: %s, TTL=%d%s", address, terms.ttl, suffix.c_str());
  } else {
    LogEvent("Whitelist added: %s, TTL=%d%s", address, terms.ttl, suffix.c_str());
  }
}

size_t RevokeAdmissionsOfKey(const char* key) {
  // A password's admissions have no key: an empty name must not take them all.
  if (key == nullptr || key[0] == '\0') return 0;
  std::vector<std::string> revoked;
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    if (ThisThreadGivenUp()) return 0;
    revoked = TakeEntriesOfKey(&Whitelist, key);
  }
  if (revoked.empty()) return 0;
  CloseRevokedAdmissions(revoked, key);
  SaveWhitelist();
  return revoked.size();
}

size_t RevokeFileListedAdmissionsOfKey(const char* key) {
  if (key == nullptr || key[0] == '\0') return 0;
  std::vector<WhitelistEntry> listed;
  if (!ReadWhitelistFile(INT64_MIN, &listed)) return 0;
  std::vector<std::string> revoked = TakeEntriesOfKey(&listed, key);
  if (revoked.empty()) return 0;
  CloseRevokedAdmissions(revoked, key);
  std::lock_guard<std::mutex> fileHold(whitelistFileLock);
  WriteWhitelistFile(FormatWhitelist(listed));
  return revoked.size();
}

void RevokeAccess(const char* address) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    if (ThisThreadGivenUp()) return;
    auto entry = FindEntry(address);
    removed = entry != Whitelist.end();
    if (removed) Whitelist.erase(entry);
  }
  DeleteAllowRules(address);
  SaveWhitelist();
  if (removed) {
    LogEvent("Whitelist removed by close password: %s", address);
  } else {
    LogEvent("Close password OK, but IP was not in whitelist: %s", address);
  }
}

void SweepExpired() {
  TimeValue now = CurrentTime();
  std::vector<std::string> expired;
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    if (ThisThreadGivenUp()) return;
    auto isExpired = [now](const WhitelistEntry& e) { return e.expireTime <= now; };
    auto first = std::find_if(Whitelist.begin(), Whitelist.end(), isExpired);
    if (first == Whitelist.end()) return;
    // One pass from the first expired entry: the rest move up in order.
    auto kept = first;
    for (auto e = first; e != Whitelist.end(); ++e) {
      if (isExpired(*e)) {
        expired.push_back(std::move(e->ip));
      } else {
        *kept++ = std::move(*e);
      }
    }
    Whitelist.erase(kept, Whitelist.end());
  }
  for (const std::string& address : expired) {
    LogEvent("Whitelist expired: %s", address.c_str());
    DeleteAllowRules(address.c_str());
  }
  SaveWhitelist();
}

void RestoreWhitelist() {
  TimeValue now = CurrentTime();
  std::vector<WhitelistEntry> restored;
  if (!ReadWhitelistFile(now, &restored)) return;
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    if (ThisThreadGivenUp()) return;
    Whitelist = restored;
  }
  for (const WhitelistEntry& entry : restored) {
    AddAllowRules(entry.ip.c_str(), entry.ports);
    // Given up meanwhile: the rest of its rules were never added.
    if (ThisThreadGivenUp()) return;
    LogEvent("Whitelist restored: %s", entry.ip.c_str());
  }
  SaveWhitelist();
}

void ClearWhitelist() {
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    if (ThisThreadGivenUp()) return;
    Whitelist.clear();
  }
  SaveWhitelist();
}

void DeleteRulesOfFileListedAddresses() {
  std::vector<WhitelistEntry> listed;
  if (!ReadWhitelistFile(INT64_MIN, &listed)) return;
  for (const WhitelistEntry& entry : listed) DeleteAllowRules(entry.ip.c_str());
}
