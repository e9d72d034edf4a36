#include <windows.h>

#include <commctrl.h>

#include "controls.h"

#include "control_ids.h"

HFONT guiFont;
HWND statusLine, whitelistView, logLabel, logPane;
HWND portEdit, openPasswordEdit, closePasswordEdit, ttlEdit, maxFailEdit, blockSecEdit;
HWND allowIcmpCheck, defaultBlockCheck, strictCheck, logMaxEdit, signedOnlyCheck;

namespace {

// Lines keep arriving for as long as the program runs; the pane empties itself
// past 200000 characters, so it must take that much plus one more line (at
// most 2299 characters) without cutting it. The edit control's default limit
// is far lower.
constexpr WPARAM kLogPaneCapacity = 256 * 1024;

struct ControlSpec {
  int id;
  const char* className;
  const char* text;
  DWORD style;
  DWORD exStyle;
  int x, y, width, height;
  HWND* handle;
  // The setting it shows, if any: a number or switch, or a password.
  int32_t SettingsRecord::*number = nullptr;
  char (SettingsRecord::*password)[kPasswordSize] = nullptr;
};

constexpr DWORD kField = ES_AUTOHSCROLL;
// The passwords are secrets: masked on screen, like every password field an
// administrator types into while someone may be watching.
constexpr DWORD kSecretField = ES_AUTOHSCROLL | ES_PASSWORD;
constexpr DWORD kEdge = WS_EX_CLIENTEDGE;

const ControlSpec kControls[] = {
    {kStatusLineId, "STATIC", "Status: stopped", 0, 0, 10, 10, 600, 20, &statusLine},
    {kLabelId, "STATIC", "UDP Port:", 0, 0, 10, 40, 70, 20, nullptr},
    {kPortEditId, "EDIT", "", kField, kEdge, 80, 38, 70, 22, &portEdit, &SettingsRecord::Port},
    {kLabelId, "STATIC", "Open Password:", 0, 0, 160, 40, 100, 20, nullptr},
    {kOpenPasswordEditId, "EDIT", "", kSecretField, kEdge, 265, 38, 360, 22, &openPasswordEdit, nullptr, &SettingsRecord::Password},
    {kLabelId, "STATIC", "Close Password:", 0, 0, 10, 70, 110, 20, nullptr},
    {kClosePasswordEditId, "EDIT", "", kSecretField, kEdge, 125, 68, 360, 22, &closePasswordEdit, nullptr, &SettingsRecord::ClosePassword},
    {kLabelId, "STATIC", "TTL:", 0, 0, 500, 70, 35, 20, nullptr},
    {kTtlEditId, "EDIT", "", kField, kEdge, 535, 68, 70, 22, &ttlEdit, &SettingsRecord::TTL},
    {kLabelId, "STATIC", "MaxFail/min:", 0, 0, 620, 70, 85, 20, nullptr},
    {kMaxFailEditId, "EDIT", "", kField, kEdge, 705, 68, 60, 22, &maxFailEdit, &SettingsRecord::MaxFailPerMinute},
    {kLabelId, "STATIC", "BlockSec:", 0, 0, 780, 70, 70, 20, nullptr},
    {kBlockSecEditId, "EDIT", "", kField, kEdge, 850, 68, 70, 22, &blockSecEdit, &SettingsRecord::FailBlockSeconds},
    {kAllowIcmpCheckId, "BUTTON", "Allow ICMPv4", BS_AUTOCHECKBOX, 0, 10, 100, 130, 24,
     &allowIcmpCheck, &SettingsRecord::AllowICMPv4},
    {kDefaultBlockCheckId, "BUTTON", "Set default inbound block", BS_AUTOCHECKBOX, 0, 150, 100,
     190, 24, &defaultBlockCheck, &SettingsRecord::SetDefaultBlockPolicy},
    {kStrictCheckId, "BUTTON", "STRICT: disable old inbound rules", BS_AUTOCHECKBOX, 0, 350, 100,
     240, 24, &strictCheck, &SettingsRecord::StrictDisableOldInboundRules},
    {kSignedOnlyCheckId, "BUTTON", "Signed knocks only", BS_AUTOCHECKBOX, 0, 600, 100, 150, 24,
     &signedOnlyCheck, &SettingsRecord::RequireSignedKnocks},
    {kLabelId, "STATIC", "Log max MB:", 0, 0, 770, 102, 85, 20, nullptr},
    {kLogMaxEditId, "EDIT", "", kField, kEdge, 860, 100, 60, 22, &logMaxEdit,
     &SettingsRecord::LogMaxMB},
    {kStartButtonId, "BUTTON", "Start", BS_PUSHBUTTON, 0, 10, 130, 90, 28, nullptr},
    {kStopButtonId, "BUTTON", "Stop", BS_PUSHBUTTON, 0, 110, 130, 90, 28, nullptr},
    {kSaveConfigButtonId, "BUTTON", "Save Config", BS_PUSHBUTTON, 0, 210, 130, 110, 28, nullptr},
    {kCleanExpiredButtonId, "BUTTON", "Clean Expired", BS_PUSHBUTTON, 0, 330, 130, 120, 28,
     nullptr},
    {kDeleteRulesButtonId, "BUTTON", "Delete Daderi Rules", BS_PUSHBUTTON, 0, 460, 130, 150, 28,
     nullptr},
    {kClearLogButtonId, "BUTTON", "Clear Log View", BS_PUSHBUTTON, 0, 620, 130, 120, 28, nullptr},
    {kResetFirewallButtonId, "BUTTON", "Reset Windows Firewall", BS_PUSHBUTTON, 0, 750, 130, 180,
     28, nullptr},
    {kUndoStrictButtonId, "BUTTON", "Undo Strict", BS_PUSHBUTTON, 0, 940, 130, 110, 28, nullptr},
    {kLabelId, "STATIC", "Whitelist:", 0, 0, 10, 165, 120, 20, nullptr},
    {kWhitelistViewId, WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL, kEdge, 10, 190, 760, 200,
     &whitelistView},
    {kLabelId, "STATIC", "Log:", 0, 0, 10, 400, 120, 20, &logLabel},
    {kLogPaneId, "EDIT", "", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL, kEdge, 10,
     425, 760, 220, &logPane},
};

struct ColumnSpec {
  const char* title;
  int width;
};

// The first column holds a whole IPv6 address (up to 39 characters, about
// 210 pixels in the dialog font) with the cell's margins.
const ColumnSpec kColumns[] = {{"IP", 260},  {"Expire Time", 180}, {"Seconds Left", 100},
                               {"Key", 100}, {"Ports", 200}};

}  // namespace

// The children are made with the instance the main window was made with.
HWND CreateChildControl(HWND parent, DWORD exStyle, const char* className, const char* text,
                        DWORD style, int x, int y, int width, int height, int id) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
  HWND control = CreateWindowExA(exStyle, className, text, style | WS_CHILD | WS_VISIBLE, x, y,
                                 width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                 nullptr);
  if (control != nullptr && guiFont != nullptr) {
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), TRUE);
  }
  return control;
}

void SetupWhitelistColumns() {
  SendMessageA(whitelistView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int i = 0; i < static_cast<int>(sizeof kColumns / sizeof kColumns[0]); i++) {
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.cx = kColumns[i].width;
    column.pszText = const_cast<char*>(kColumns[i].title);
    column.iSubItem = i;
    SendMessageA(whitelistView, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
}

HWND* ControlOfField(const SettingsField& field) {
  for (const ControlSpec& c : kControls) {
    bool shows = field.text != nullptr ? c.password != nullptr && c.password == field.text
                                                    : c.number != nullptr && c.number == field.number;
    if (shows) return c.handle;
  }
  return nullptr;
}

void CreateControls(HWND parent) {
  guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const ControlSpec& c : kControls) {
    HWND control = CreateChildControl(parent, c.exStyle, c.className, c.text, c.style, c.x, c.y,
                                      c.width, c.height, c.id);
    if (c.handle != nullptr) *c.handle = control;
    if (c.id == kWhitelistViewId) SetupWhitelistColumns();
    if (c.id == kLogPaneId && control != nullptr) {
      SendMessageA(control, EM_SETLIMITTEXT, kLogPaneCapacity, 0);
    }
  }
}

void LayoutControls(int width, int height) {
  if (width < 800) width = 800;
  if (height < 650) height = 650;
  int w = width - 20;
  int listHeight = (height - 210) / 2;
  MoveWindow(statusLine, 10, 10, w, 20, TRUE);
  MoveWindow(whitelistView, 10, 190, w, listHeight, TRUE);
  // The label sits in the gap between the list view and the log pane, which
  // both move with the height; left where it was, the list would cover it.
  MoveWindow(logLabel, 10, listHeight + 200, 120, 20, TRUE);
  MoveWindow(logPane, 10, listHeight + 225, w, height - listHeight - 240, TRUE);
}
