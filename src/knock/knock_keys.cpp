#include "knock_keys.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "compat.h"
#include "event_log.h"
#include "given_up.h"
#include "replay_store.h"
#include "seams.h"
#include "settings.h"
#include "settings_fields.h"

namespace {

// One key with the password it was derived from; both are secrets.
struct DerivedKey {
  char password[sizeof SettingsRecord::Password];
  bool derived;
  uint8_t key[kKnockKeyBytes];
};

// Guards the two keys, and a change of the settings together with them;
// never held during a derivation.
std::mutex keysLock;
DerivedKey openKey;    // from Settings.Password
DerivedKey closeKey;   // from Settings.ClosePassword
ReplayCache acceptedNonces;
KeyReplayCaches acceptedNamedNonces;  // one cache per team key
// Serialises the rewrites of the replay file; the snapshot of the nonces is
// taken while holding it, so the last rewrite leaves the newest set behind.
std::mutex replayFileLock;

// The key of password, derived anew only when the password differs from the
// one the slot's key was derived from. The derivation (some tens of
// milliseconds) runs outside the lock, so the worker keeps checking with the
// previous key meanwhile.
DerivedKey Follow(const DerivedKey& slot, const char* password, const char* salt) {
  DerivedKey next;
  {
    std::lock_guard<std::mutex> hold(keysLock);
    next = slot;
  }
  if (next.derived && strcmp(next.password, password) == 0) return next;
  WipeSecret(&next, sizeof next);
  CopyText(next.password, sizeof next.password, password);
  next.derived = DeriveKnockKey(password, strlen(password), salt, next.key);
  // Without its key the action's signed knocks are refused as bad signatures.
  if (!next.derived) LogEvent("Signed knock key could not be derived: %s", salt);
  return next;
}

KnockKeys CurrentKeys() {
  KnockKeys keys;
  std::lock_guard<std::mutex> hold(keysLock);
  memcpy(keys.open, openKey.key, sizeof keys.open);
  memcpy(keys.close, closeKey.key, sizeof keys.close);
  keys.openReady = openKey.derived;
  keys.closeReady = closeKey.derived;
  return keys;
}

std::vector<KeyedReplayEntry> NamedNonceEntries() {
  std::vector<KeyedReplayEntry> keyed;
  for (const auto& cache : acceptedNamedNonces.Entries())
    for (const ReplayEntry& entry : cache.second) keyed.push_back({cache.first.text, entry});
  return keyed;
}

}  // namespace

// A worker given up by its stop writes no file: a later run owns it.
void SaveAcceptedNonces() {
  std::lock_guard<std::mutex> hold(replayFileLock);
  if (ThisThreadGivenUp()) return;
  WriteReplayFile(acceptedNonces.Entries(), NamedNonceEntries());
}

KeyReplayCaches& NamedKnockNonces() { return acceptedNamedNonces; }

// The record goes in under keysLock, which the worker takes for the keys of
// each signed knock, so no datagram sees the new passwords with the old keys.
void PutSettingsInForce(const SettingsRecord& next) {
  DerivedKey open = Follow(openKey, next.Password, kOpenKeySalt);
  DerivedKey close = Follow(closeKey, next.ClosePassword, kCloseKeySalt);
  {
    std::lock_guard<std::mutex> hold(keysLock);
    CommitSettings(next);
    WipeSecret(&openKey, sizeof openKey);
    WipeSecret(&closeKey, sizeof closeKey);
    openKey = open;
    closeKey = close;
  }
  WipeSecret(&open, sizeof open);
  WipeSecret(&close, sizeof close);
}

void RefreshKnockKeys() {
  SettingsRecord s = SnapshotSettings();
  PutSettingsInForce(s);
  WipeSecret(&s, sizeof s);
}

SignedKnockVerdict CheckReceivedSignedKnock(const char* text, const char* sender,
                                            KnockAction* action) {
  KnockKeys keys = CurrentKeys();
  SettingsRecord s = SnapshotSettings();
  int32_t window = BoundedNumberOf(&SettingsRecord::KnockWindowSeconds, s);
  SignedKnockVerdict verdict = CheckSignedKnock(text, sender, keys, CurrentTime(), window,
                                                acceptedNonces, action, s.RequireKnockAddress != 0);
  WipeSecret(&keys, sizeof keys);
  WipeSecret(&s, sizeof s);
  // Written before the knock takes effect: a crash right after the admission
  // still leaves its nonce in the file.
  if (verdict == SignedKnockVerdict::kAccepted) SaveAcceptedNonces();
  return verdict;
}

void RestoreReplayCache() {
  std::vector<KeyedReplayEntry> keyed;
  std::vector<ReplayEntry> entries = ReadReplayFile(&keyed);
  int32_t window = BoundedNumberOf(&SettingsRecord::KnockWindowSeconds, SnapshotSettings());
  TimeValue now = CurrentTime();
  acceptedNonces.Restore(entries, now, window);
  std::unordered_map<std::string, std::vector<ReplayEntry>> byKey;
  for (const KeyedReplayEntry& k : keyed) byKey[k.key].push_back(k.entry);
  for (const auto& key : byKey) {
    KeyName name;
    CopyText(name.text, sizeof name.text, key.first.c_str());
    acceptedNamedNonces.For(name).Restore(key.second, now, window);
  }
}

size_t ReplayCacheCount() {
  return acceptedNonces.Count() + acceptedNamedNonces.Count();
}

void ClearReplayCache() {
  acceptedNonces.Clear();
  acceptedNamedNonces.Clear();
}
