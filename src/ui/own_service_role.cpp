#include "own_service_role.h"

#include <vector>

#include "event_log.h"
#include "firewall_rules.h"
#include "knock_keys.h"
#include "knock_service.h"
#include "maintenance.h"
#include "seams.h"
#include "settings.h"
#include "settings_form.h"
#include "strict_undo.h"
#include "whitelist.h"
#include "window_view.h"

namespace {

void Start() {
  if (IsServiceRunning()) {
    LogEvent("Already running.");
    return;
  }
  ReadSettingsFromForm();
  StartKnockService();
}

// Settings saved while the service runs are in force at once, for plain and
// signed knocks alike, so they must pass what Start would have checked.
void SaveConfig() {
  SettingsRecord form = SettingsFromForm();
  if (IsServiceRunning() && !PassesStartChecksWithOperator(form)) return;
  PutSettingsInForce(form);
  SaveSettings();
  RecreatePermanentKnockRule();
}

void CleanExpired() {
  SweepExpired();
  RefreshWhitelistView();
  LogEvent("Manual cleanup finished.");
}

void DeleteRules() {
  DeleteRulesCommand();
  RefreshWhitelistView();
}

void ResetFirewall() {
  ResetFirewallCommand();
  RefreshWhitelistView();
}

// Only rules are enabled and the record deleted; the knock service, its
// rules and the whitelist stay as they are.
void UndoStrictCommand() { UndoStrict(); }

void RefreshEachTick() {
  UpdateStatusLine();
  RefreshWhitelistView();
}

}  // namespace

// The window keeps the permanent knock rule itself, from its start on.
const WindowRole ownServiceRole = {Start,           StopKnockService, SaveConfig,
                                   CleanExpired,    DeleteRules,      ResetFirewall,
                                   UndoStrictCommand, RefreshEachTick, RecreatePermanentKnockRule};

void UpdateStatusLine() {
  ShowStatusLine(IsServiceRunning() ? "RUNNING" : "STOPPED", static_cast<int>(WhitelistCount()));
}

// Rebuilt from one snapshot, so the rows never mix two states of the list.
void RefreshWhitelistView() {
  if (!EmptyWhitelistView()) return;
  TimeValue now = CurrentTime();
  std::vector<WhitelistEntry> entries = WhitelistSnapshot();
  for (size_t i = 0; i < entries.size(); i++) {
    AddWhitelistRow(static_cast<int>(i), entries[i].ip.c_str(), entries[i].expireTime, now,
                    entries[i].key, FormatPortList(entries[i].ports));
  }
}
