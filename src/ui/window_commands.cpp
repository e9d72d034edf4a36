#include "window_commands.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "event_log.h"
#include "firewall_rules.h"
#include "main_window.h"
#include "maintenance.h"
#include "seams.h"
#include "knock_service.h"
#include "settings.h"
#include "service_panel.h"
#include "settings_form.h"
#include "whitelist.h"

const char kExitQuestion[] =
    "Exit program?\r\n\r\nChoose Yes to exit.\r\nExisting Daderi firewall rules will remain "
    "unless you used Delete Daderi Rules.";

namespace {

constexpr int kLogPaneLimit = 200000;

void StartCommand() {
  if (IsServiceRunning()) {
    LogEvent("Already running.");
    return;
  }
  ReadSettingsFromForm();
  StartKnockService();
}

void SaveConfigCommand() {
  ReadSettingsFromForm();
  SaveSettings();
  RecreatePermanentKnockRule();
}

void CleanExpiredCommand() {
  SweepExpired();
  RefreshWhitelistView();
  LogEvent("Manual cleanup finished.");
}

void SetRowText(int row, int column, const char* text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(whitelistView, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

void RunWindowCommand(int id) {
  if (windowIsServicePanel) {
    RunPanelCommand(id);
    return;
  }
  switch (id) {
    case kStartButtonId:
      StartCommand();
      break;
    case kStopButtonId:
      StopKnockService();
      break;
    case kSaveConfigButtonId:
      SaveConfigCommand();
      break;
    case kCleanExpiredButtonId:
      CleanExpiredCommand();
      break;
    case kDeleteRulesButtonId:
      DeleteRulesCommand();
      RefreshWhitelistView();
      break;
    case kClearLogButtonId:
      SetWindowTextA(logPane, "");
      break;
    case kResetFirewallButtonId:
      ResetFirewallCommand();
      RefreshWhitelistView();
      break;
    default:
      break;
  }
}

void ShowStatusLine(const char* state, int whitelistCount) {
  SettingsRecord s = SnapshotSettings();
  char text[512];
  snprintf(text, sizeof text, "Status: %s | UDP Port: %d | Whitelist: %d | TTL: %d sec | Strict: %s",
           state, s.Port, whitelistCount, s.TTL,
           s.StrictDisableOldInboundRules != 0 ? "ON" : "OFF");
  text[sizeof text - 1] = '\0';
  SetWindowTextA(statusLine, text);
}

void UpdateStatusLine() {
  if (windowIsServicePanel) {
    UpdatePanelStatusLine();
    return;
  }
  ShowStatusLine(IsServiceRunning() ? "RUNNING" : "STOPPED", static_cast<int>(WhitelistCount()));
}

void AddWhitelistRow(int index, const char* ip, TimeValue expireTime, TimeValue now) {
  long long left = static_cast<long long>(expireTime) - now;
  if (left < 0) left = 0;
  char expiry[64];
  FormatLocalTimestamp(expireTime, expiry, sizeof expiry);
  char seconds[64];
  snprintf(seconds, sizeof seconds, "%lld", left);
  seconds[sizeof seconds - 1] = '\0';

  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = const_cast<char*>(ip);
  int row = static_cast<int>(
      SendMessageA(whitelistView, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  SetRowText(row, 1, expiry);
  SetRowText(row, 2, seconds);
}

// Rebuilt from one snapshot, so the rows never mix two states of the list.
void RefreshWhitelistView() {
  if (whitelistView == nullptr) return;
  if (windowIsServicePanel) {
    RefreshPanelWhitelistView();
    return;
  }
  SendMessageA(whitelistView, LVM_DELETEALLITEMS, 0, 0);
  TimeValue now = CurrentTime();
  std::vector<WhitelistEntry> entries = WhitelistSnapshot();
  for (size_t i = 0; i < entries.size(); i++) {
    AddWhitelistRow(static_cast<int>(i), entries[i].ip.c_str(), entries[i].expireTime, now);
  }
}

void AppendToLogPane(const char* text) {
  if (logPane == nullptr) return;
  int length = GetWindowTextLengthA(logPane);
  if (length > kLogPaneLimit) {
    SetWindowTextA(logPane, "");
    length = 0;
  }
  SendMessageA(logPane, EM_SETSEL, length, length);
  SendMessageA(logPane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

void TakeLogLine(LPARAM block) {
  char* line = reinterpret_cast<char*>(block);
  if (line == nullptr) return;
  AppendToLogPane(line);
  free(line);
}

// As the service's panel the window runs no knock service of its own, so
// closing it leaves the Windows service listening.
void HandleCloseRequest() {
  if (IsServiceRunning()) StopKnockService();
  if (AskOperator(kExitQuestion, kBoxYesNo | kBoxIconQuestion) == kAnswerYes) {
    DestroyWindow(mainWindow);
  }
}
