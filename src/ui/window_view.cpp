/*
 * Writes the window's view through Win32 messages. The status line is built from a settings
 * snapshot, whitelist rows go into the list view, and the log pane is appended to at its end and
 * emptied when it grows too large. Log lines arrive as heap blocks posted with WM_APPEND_LOG, and
 * TakeLogLine appends each one and frees it.
 */
#include "window_view.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "controls.h"
#include "event_log.h"
#include "settings.h"

namespace {

// The next append empties the pane first only when it holds more characters than this; a pane of
// exactly 200000 characters is kept.
constexpr int kLogPaneLimit = 200000;

void SetRowText(int row, int column, const char* text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(whitelistView, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

void ShowStatusLine(const char* state, int whitelistCount) {
  SettingsRecord s = SnapshotSettings();
  char text[512];
  snprintf(text, sizeof text, "Status: %s | UDP Port: %d | Whitelist: %d | TTL: %d sec | Strict: %s",
           state, s.Port, whitelistCount, s.TTL,
           s.StrictDisableOldInboundRules != 0 ? "ON" : "OFF");
  text[sizeof text - 1] = '\0';
  SetWindowTextA(statusLine, text);
}

bool EmptyWhitelistView() {
  if (whitelistView == nullptr) return false;
  SendMessageA(whitelistView, LVM_DELETEALLITEMS, 0, 0);
  return true;
}

void AddWhitelistRow(int index, const char* ip, TimeValue expireTime, TimeValue now,
                     const std::string& key, const std::string& ports) {
  // Seconds left are clamped at zero, so an entry that expired 30 seconds ago shows 0 rather than
  // -30.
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
  // The sub-items are set on the row index the insert returns, which need not equal the index that
  // was asked for.
  int row = static_cast<int>(
      SendMessageA(whitelistView, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  SetRowText(row, 1, expiry);
  SetRowText(row, 2, seconds);
  SetRowText(row, 3, key.c_str());
  SetRowText(row, 4, ports.empty() ? "all" : ports.c_str());
}

void AppendToLogPane(const char* text) {
  if (logPane == nullptr) return;
  int length = GetWindowTextLengthA(logPane);
  if (length > kLogPaneLimit) {
    SetWindowTextA(logPane, "");
    length = 0;
  }
  // Selecting the empty range at the end and replacing it appends the text without touching what
  // the pane already shows.
  SendMessageA(logPane, EM_SETSEL, length, length);
  SendMessageA(logPane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

void ClearLogPane() { SetWindowTextA(logPane, ""); }

void TakeLogLine(LPARAM block) {
  char* line = reinterpret_cast<char*>(block);
  if (line == nullptr) return;
  AppendToLogPane(line);
  free(line);
}
