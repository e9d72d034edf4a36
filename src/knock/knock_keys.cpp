#include "knock_keys.h"

#include <cstring>
#include <mutex>

#include "compat.h"
#include "event_log.h"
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

std::mutex keysLock;   // guards the two keys; never held during a derivation
DerivedKey openKey;    // from Settings.Password
DerivedKey closeKey;   // from Settings.ClosePassword
ReplayCache acceptedNonces;

// The derivation (some tens of milliseconds) runs outside the lock, so the
// worker keeps checking with the previous key meanwhile.
void Refresh(DerivedKey& slot, const char* password, const char* salt) {
  {
    std::lock_guard<std::mutex> hold(keysLock);
    if (slot.derived && strcmp(slot.password, password) == 0) return;
  }
  DerivedKey next;
  memset(&next, 0, sizeof next);
  CopyText(next.password, sizeof next.password, password);
  next.derived = DeriveKnockKey(password, strlen(password), salt, next.key);
  // Without its key the action's signed knocks are refused as bad signatures.
  if (!next.derived) LogEvent("Signed knock key could not be derived: %s", salt);
  {
    std::lock_guard<std::mutex> hold(keysLock);
    WipeSecret(&slot, sizeof slot);
    slot = next;
  }
  WipeSecret(&next, sizeof next);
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

}  // namespace

void RefreshKnockKeys() {
  SettingsRecord s = SnapshotSettings();
  Refresh(openKey, s.Password, kOpenKeySalt);
  Refresh(closeKey, s.ClosePassword, kCloseKeySalt);
  WipeSecret(&s, sizeof s);
}

SignedKnockVerdict CheckReceivedSignedKnock(const char* text, const char* sender,
                                            KnockAction* action) {
  KnockKeys keys = CurrentKeys();
  int32_t window = BoundedNumberOf(&SettingsRecord::KnockWindowSeconds, SnapshotSettings());
  SignedKnockVerdict verdict =
      CheckSignedKnock(text, sender, keys, CurrentTime(), window, acceptedNonces, action);
  WipeSecret(&keys, sizeof keys);
  return verdict;
}

size_t ReplayCacheCount() { return acceptedNonces.Count(); }

void ClearReplayCache() { acceptedNonces.Clear(); }
