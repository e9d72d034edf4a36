#include "settings_form.h"

#include <cstdio>

#include "compat.h"
#include "form_number.h"
#include "settings.h"

HWND portEdit, openPasswordEdit, closePasswordEdit, ttlEdit, maxFailEdit, blockSecEdit;
HWND allowIcmpCheck, defaultBlockCheck, strictCheck;

const char kEmptyClosePasswordFallback[] = "VmrZfdoMnjHtikIqpiakIrmfgojKbomgdCqopFfz_3127_89_62";

namespace {

void SetCheck(HWND box, int32_t value) {
  SendMessageA(box, BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

int32_t ReadCheck(HWND box) {
  return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

// The text goes straight into a 256-byte Settings field; blanks are kept, as
// they are part of the password.
void ReadPassword(HWND field, char (&target)[256], const char* fallback) {
  target[0] = '\0';
  GetWindowTextA(field, target, sizeof target);
  target[sizeof target - 1] = '\0';
  if (target[0] == '\0') CopyText(target, sizeof target, fallback);
}

}  // namespace

void SetFieldInt(HWND field, int32_t value) {
  char text[64];
  snprintf(text, sizeof text, "%d", value);
  text[sizeof text - 1] = '\0';
  SetWindowTextA(field, text);
}

int32_t ReadFieldInt(HWND field, int32_t defaultValue, int32_t minimum, int32_t maximum) {
  char text[kFormNumberChars + 1] = "";
  GetWindowTextA(field, text, sizeof text);
  text[sizeof text - 1] = '\0';
  return BoundedFormNumber(text, defaultValue, minimum, maximum);
}

void FillFormFromSettings() {
  SettingsRecord s = SnapshotSettings();
  SetFieldInt(portEdit, s.Port);
  SetWindowTextA(openPasswordEdit, s.Password);
  SetWindowTextA(closePasswordEdit, s.ClosePassword);
  SetFieldInt(ttlEdit, s.TTL);
  SetFieldInt(maxFailEdit, s.MaxFailPerMinute);
  SetFieldInt(blockSecEdit, s.FailBlockSeconds);
  SetCheck(allowIcmpCheck, s.AllowICMPv4);
  SetCheck(defaultBlockCheck, s.SetDefaultBlockPolicy);
  SetCheck(strictCheck, s.StrictDisableOldInboundRules);
}

// Built whole, then committed in one step: the knock worker may read Settings
// at any moment (Save Config while the service runs) and must never see a
// password half rewritten or a new TTL with old limiter values.
void ReadSettingsFromForm() {
  SettingsRecord next = SnapshotSettings();
  next.Port = ReadFieldInt(portEdit, 45678, 1, 65535);
  ReadPassword(openPasswordEdit, next.Password, kDefaultOpenPassword);
  ReadPassword(closePasswordEdit, next.ClosePassword, kEmptyClosePasswordFallback);
  next.TTL = ReadFieldInt(ttlEdit, 1800, 10, 86400);
  next.MaxFailPerMinute = ReadFieldInt(maxFailEdit, 10, 1, 10000);
  next.FailBlockSeconds = ReadFieldInt(blockSecEdit, 300, 10, 86400);
  next.AllowICMPv4 = ReadCheck(allowIcmpCheck);
  next.SetDefaultBlockPolicy = ReadCheck(defaultBlockCheck);
  next.StrictDisableOldInboundRules = ReadCheck(strictCheck);
  CommitSettings(next);
}
