#include "settings_form.h"

#include <cstdio>

#include "form_number.h"
#include "knock_keys.h"
#include "settings.h"
#include "settings_fields.h"

namespace {

void SetCheck(HWND box, int32_t value) {
  SendMessageA(box, BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool IsTicked(HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void ShowField(const SettingsField& field, HWND control, const SettingsRecord& s) {
  switch (field.kind) {
    case FieldKind::kNumber:
      SetFieldInt(control, s.*field.number);
      break;
    case FieldKind::kSwitch:
      SetCheck(control, s.*field.number);
      break;
    case FieldKind::kPassword:
    case FieldKind::kText:
      SetWindowTextA(control, s.*field.text);
      break;
  }
}

// A number counts only in its first characters, a password in as many as
// its field holds.
void ReadField(const SettingsField& field, HWND control, SettingsRecord* s) {
  char text[kPasswordSize] = "";
  if (field.kind != FieldKind::kSwitch) {
    int room = field.kind == FieldKind::kNumber ? kFormNumberChars + 1 : static_cast<int>(sizeof text);
    GetWindowTextA(control, text, room);
    text[sizeof text - 1] = '\0';
  }
  ApplyFormValue(field, text, field.kind == FieldKind::kSwitch && IsTicked(control), s);
}

}  // namespace

void SetFieldInt(HWND field, int32_t value) {
  char text[64];
  snprintf(text, sizeof text, "%d", value);
  text[sizeof text - 1] = '\0';
  SetWindowTextA(field, text);
}

void FillFormFromSettings() {
  SettingsRecord s = SnapshotSettings();
  for (const SettingsField& field : SettingsFields())
    if (HWND* control = ControlOfField(field)) ShowField(field, *control, s);
}

SettingsRecord SettingsFromForm() {
  SettingsRecord next = SnapshotSettings();
  for (const SettingsField& field : SettingsFields())
    if (HWND* control = ControlOfField(field)) ReadField(field, *control, &next);
  return next;
}

// Built whole, then committed in one step: the knock worker may read Settings
// at any moment (Save Config while the service runs) and must never see a
// password half rewritten or a new TTL with old limiter values.
void ReadSettingsFromForm() { PutSettingsInForce(SettingsFromForm()); }
