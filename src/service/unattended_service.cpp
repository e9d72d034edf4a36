/*
 * Carries out the service's settings and maintenance requests without a window, returning the
 * knock service's start code wherever it restarts. Settings are read from the file and held to the
 * form's bounds before they are used, so a reload applies the same limits as the form.
 */
#include "unattended_service.h"

#include "data_files.h"
#include "event_log.h"
#include "knock_keys.h"
#include "maintenance.h"
#include "knock_service.h"
#include "settings.h"
#include "settings_fields.h"
#include "strict_undo.h"
#include "whitelist.h"

namespace {

SettingsRecord BoundedSettingsFile() {
  SettingsRecord s = ReadSettingsFile();
  HoldToFormBounds(&s);
  return s;
}

uint32_t Restart() {
  if (IsServiceRunning()) StopKnockService();
  return StartKnockServiceUnattended();
}

}  // namespace

uint32_t StartUnattended() {
  PutSettingsInForce(BoundedSettingsFile());
  return StartKnockServiceUnattended();
}

uint32_t ReloadUnattended() {
  SettingsRecord before = SnapshotSettings();
  SettingsRecord next = BoundedSettingsFile();
  // A refused configuration is logged and dropped; returning 0 leaves the service running with the
  // settings it had.
  if (const StartRefusal* refusal = RefuseStart(next)) {
    LogRefusal("Config not taken", *refusal);
    return 0;
  }
  PutSettingsInForce(next);
  LogEvent("Config reloaded: %s", iniFilePath);
  // Only a changed port restarts the knock service; any other change returns 0 without a restart.
  if (next.Port == before.Port) return 0;
  return Restart();
}

void CleanExpiredUnattended() {
  SweepExpired();
  LogEvent("Manual cleanup finished.");
}

uint32_t DeleteRulesUnattended() {
  // The knock service is stopped before the rules and whitelist are deleted, then started again.
  if (IsServiceRunning()) StopKnockService();
  DeleteProductRulesAndWhitelist();
  return StartKnockServiceUnattended();
}

void UndoStrictUnattended() { UndoStrict(); }

uint32_t ResetFirewallUnattended() {
  if (IsServiceRunning()) StopKnockService();
  ResetFirewallAndWhitelist();
  return StartKnockServiceUnattended();
}
