// The control ids of the main window, shared with the tests that drive it.
#ifndef DADERI_UI_CONTROL_IDS_H
#define DADERI_UI_CONTROL_IDS_H

enum ControlId : int {
  kLabelId = 0,
  kStatusLineId = 1001,
  kPortEditId = 1002,
  kOpenPasswordEditId = 1003,
  kClosePasswordEditId = 1004,
  kTtlEditId = 1005,
  kMaxFailEditId = 1006,
  kBlockSecEditId = 1007,
  kAllowIcmpCheckId = 1008,
  kDefaultBlockCheckId = 1009,
  kStrictCheckId = 1010,
  kStartButtonId = 1011,
  kStopButtonId = 1012,
  kSaveConfigButtonId = 1013,
  kCleanExpiredButtonId = 1014,
  kDeleteRulesButtonId = 1015,
  kClearLogButtonId = 1016,
  kResetFirewallButtonId = 1017,
  kLogMaxEditId = 1018,
  kSignedOnlyCheckId = 1019,
  kWhitelistViewId = 1020,
  kLogPaneId = 1021,
  kUndoStrictButtonId = 1022,
};

// Seven command buttons have the consecutive ids 1011 to 1017; Undo Strict,
// which came later, has 1022.
constexpr int kFirstCommandId = kStartButtonId;
constexpr int kLastCommandId = kResetFirewallButtonId;

inline bool IsCommandId(int id) {
  return (id >= kFirstCommandId && id <= kLastCommandId) || id == kUndoStrictButtonId;
}

#endif
