#include "whitelist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data_files.h"
#include "event_log.h"
#include "firewall_rules.h"
#include "given_up.h"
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

// "%s %lld\n" for each entry, in list order. Caller holds accessLock.
std::string FormatWhitelist() {
  std::string text;
  text.reserve(Whitelist.size() * 24);
  for (const WhitelistEntry& entry : Whitelist) {
    char expiry[16];
    snprintf(expiry, sizeof expiry, " %lld\n", static_cast<long long>(entry.expireTime));
    text += entry.ip;
    text += expiry;
  }
  return text;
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
      entries->push_back({pair.address, pair.expireTime});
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
    text = FormatWhitelist();
  }
  // A failed rewrite leaves the old file whole. Unnoticed, a revoked address
  // would come back from the old file at the next start.
  unsigned long error = 0;
  if (!ReplaceFileContent(whitelistFilePath, text, &error))
    LogEvent("Whitelist file could not be written, error=%lu.", error);
}

void GrantAccess(const char* address) {
  TimeValue now = CurrentTime();
  int32_t ttl = SnapshotSettings().TTL;
  TimeValue expireTime = TimeAfter(now, ttl);
  bool refreshed = false;
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    if (ThisThreadGivenUp()) return;
    auto entry = FindEntry(address);
    refreshed = entry != Whitelist.end();
    if (refreshed) {
      entry->expireTime = expireTime;
    } else {
      Whitelist.push_back({address, expireTime});
    }
  }
  AddAllowRules(address);
  SaveWhitelist();
  if (refreshed) {
    LogEvent("Whitelist refreshed: %s, TTL=%d", address, ttl);
  } else {
    LogEvent("Whitelist added: %s, TTL=%d", address, ttl);
  }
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
    AddAllowRules(entry.ip.c_str());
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
