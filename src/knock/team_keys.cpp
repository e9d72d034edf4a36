#include "team_keys.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "event_log.h"
#include "knock_keys.h"
#include "keys_store.h"
#include "seams.h"
#include "settings.h"
#include "settings_fields.h"
#include "whitelist.h"

namespace {

// The ring is replaced whole; a check holds its own reference, so a reload
// never waits for a check and a check never sees half a file.
std::mutex ringLock;
std::shared_ptr<const KeyRing> ring = std::make_shared<KeyRing>();
FileStamp ringStamp;
std::atomic<bool> reloadAsked{false};

std::shared_ptr<const KeyRing> CurrentRing() {
  std::lock_guard<std::mutex> hold(ringLock);
  return ring;
}

// Every admission of a key the file marks disabled goes, with its rules:
// that is how a revoked key is shut out at once, in the window's own service
// as in the Windows service, whichever noticed the file first.
void CloseAdmissionsOfDisabledKeys(const KeyRing& keys) {
  std::vector<std::string> disabled;
  for (const WhitelistEntry& entry : WhitelistSnapshot()) {
    if (entry.key.empty()) continue;
    const TeamKey* key = keys.Find(entry.key.c_str());
    if (key != nullptr && key->disabled) disabled.push_back(entry.key);
  }
  for (const std::string& name : disabled) RevokeAdmissionsOfKey(name.c_str());
}

void Load() {
  auto next = std::make_shared<KeyRing>();
  FileStamp seen = KeysFileStamp();
  FileStamp stamp;
  if (!LoadKeysFile(next.get(), &stamp)) {
    // Logged; the keys in force stay, and the file is read again only once
    // it changes, not every second.
    std::lock_guard<std::mutex> hold(ringLock);
    ringStamp = seen;
    return;
  }
  size_t before;
  {
    std::lock_guard<std::mutex> hold(ringLock);
    before = ring->Count();
    ring = next;
    ringStamp = stamp;
  }
  if (stamp.exists) {
    LogEvent("Keys file read: %lu keys.", static_cast<unsigned long>(next->Count()));
  } else if (before > 0) {
    LogEvent("Keys file gone: no team keys in force.");
  }
  CloseAdmissionsOfDisabledKeys(*next);
}

}  // namespace

void LoadTeamKeys() {
  reloadAsked = false;
  Load();
}

void ReloadTeamKeysIfChanged() {
  bool asked = reloadAsked.exchange(false);
  FileStamp stamp = KeysFileStamp();
  bool changed;
  {
    std::lock_guard<std::mutex> hold(ringLock);
    changed = !(stamp == ringStamp);
  }
  if (asked || changed) Load();
}

void ReloadTeamKeysNow() { reloadAsked = true; }

SignedKnockVerdict CheckReceivedNamedKnock(const char* text, const char* sender,
                                           NamedKnockAdmission* admission) {
  std::shared_ptr<const KeyRing> keys = CurrentRing();
  SettingsRecord s = SnapshotSettings();
  int32_t window = BoundedNumberOf(&SettingsRecord::KnockWindowSeconds, s);
  bool requireAddress = s.RequireKnockAddress != 0;
  WipeSecret(&s, sizeof s);
  SignedKnockVerdict verdict = CheckNamedKnock(text, sender, *keys, CurrentTime(), window,
                                               NamedKnockNonces(), admission, requireAddress);
  if (verdict == SignedKnockVerdict::kAccepted) SaveAcceptedNonces();
  return verdict;
}

size_t TeamKeyCount() { return CurrentRing()->Count(); }

void ClearTeamKeys() {
  std::lock_guard<std::mutex> hold(ringLock);
  ring = std::make_shared<KeyRing>();
  ringStamp = FileStamp();
}
