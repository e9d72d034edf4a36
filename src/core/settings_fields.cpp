/*
 * Builds the one table of settings rows from four small factories and answers every per-field
 * question from it: defaults, key lookup and number bounds. ApplyFormValue and HoldToFormBounds
 * both end in HoldField, so a value typed into the form and one read straight from the INI file
 * obey the same rule.
 */
#include "settings_fields.h"

#include <cstring>

#include "compat.h"
#include "form_number.h"
#include "knock_limits.h"

namespace {

// Each factory fills SettingsField positionally, so its argument order must match the struct's
// member order; members a kind does not use are null or 0.
constexpr SettingsField Number(const char* key, int32_t SettingsRecord::*member,
                               int32_t defaultValue, int32_t minimum, int32_t maximum) {
  return {key, FieldKind::kNumber, member, nullptr, defaultValue, nullptr, minimum, maximum, nullptr};
}

constexpr SettingsField Switch(const char* key, int32_t SettingsRecord::*member,
                               int32_t defaultValue) {
  // A switch is a number row bounded 0..1; HoldField folds any nonzero value to 1 rather than
  // checking these bounds.
  return {key, FieldKind::kSwitch, member, nullptr, defaultValue, nullptr, 0, 1, nullptr};
}

constexpr SettingsField Password(const char* key, char (SettingsRecord::*member)[kPasswordSize],
                                 const char* defaultText, const char* emptyFormText) {
  return {key, FieldKind::kPassword, nullptr, member, 0, defaultText, 0, 0, emptyFormText};
}

constexpr SettingsField Text(const char* key, char (SettingsRecord::*member)[kPasswordSize],
                             const char* defaultText) {
  return {key, FieldKind::kText, nullptr, member, 0, defaultText, 0, 0, nullptr};
}

// A number of a kNumber row: kept within the bounds, else the default.
int32_t WithinBounds(const SettingsField& field, int32_t value) {
  // Inclusive on both ends: for TTL (10..86400, default 1800) 10 stays 10, while 5 becomes 1800.
  return value >= field.minimum && value <= field.maximum ? value : field.defaultNumber;
}

}  // namespace

// The header's extern declarations give these const arrays external linkage, so other files can
// read them.
const char kDefaultOpenPassword[] = "BilOksjSgvAfxnTmlifqEkmwXugfvokMqed_2564_23_87";
const char kDefaultClosePassword[] = "ZysnSyrYeptt_RmrGzxeJibTmkwSrbjvaAqkeceCmifazDmfi_6573_65_76";
const char kEmptyClosePasswordFallback[] = "VmrZfdoMnjHtikIqpiakIrmfgojKbomgdCqopFfz_3127_89_62";

namespace {

// Row order is the INI file's key order. The Password row's empty fallback is its own default;
// ClosePassword falls back to a separate constant, not to its default.
const SettingsField kSettingsFields[] = {
    Number("Port", &SettingsRecord::Port, kDefaultKnockPort, 1, 65535),
    Password("Password", &SettingsRecord::Password, kDefaultOpenPassword, kDefaultOpenPassword),
    Password("ClosePassword", &SettingsRecord::ClosePassword, kDefaultClosePassword,
             kEmptyClosePasswordFallback),
    Number("TTL", &SettingsRecord::TTL, 1800, 10, 86400),
    Number("MaxFailPerMinute", &SettingsRecord::MaxFailPerMinute, 10, 1, 10000),
    Number("FailBlockSeconds", &SettingsRecord::FailBlockSeconds, 300, 10, 86400),
    Switch("AllowICMPv4", &SettingsRecord::AllowICMPv4, 1),
    Switch("SetDefaultBlockPolicy", &SettingsRecord::SetDefaultBlockPolicy, 1),
    Switch("StrictDisableOldInboundRules", &SettingsRecord::StrictDisableOldInboundRules, 0),
    Number("LogMaxMB", &SettingsRecord::LogMaxMB, 64, 0, 4096),
    Number("KnockWindowSeconds", &SettingsRecord::KnockWindowSeconds, 60, 5, 3600),
    Switch("RequireSignedKnocks", &SettingsRecord::RequireSignedKnocks, 0),
    Switch("RequireKnockAddress", &SettingsRecord::RequireKnockAddress, 0),
    Number("TrialMinutes", &SettingsRecord::TrialMinutes, 0, 0, 1440),
    Number("AdmitIPv6Prefix", &SettingsRecord::AdmitIPv6Prefix, 64, 64, 128),
    Text("AdmitPorts", &SettingsRecord::AdmitPorts, ""),
};

}  // namespace

SettingsFieldRange SettingsFields() {
  // The element count comes from sizeof, so a row added to the table is covered with no other
  // change.
  return {kSettingsFields, kSettingsFields + sizeof kSettingsFields / sizeof kSettingsFields[0]};
}

const SettingsField* FindSettingsField(const char* key) {
  // Exact, case-sensitive match; the first matching row wins, and the result is null when no row
  // has the key.
  for (const SettingsField& field : kSettingsFields)
    if (strcmp(field.key, key) == 0) return &field;
  return nullptr;
}

void ApplyDefault(const SettingsField& field, SettingsRecord* record) {
  if (field.text != nullptr) {
    CopyText(record->*field.text, sizeof(record->*field.text), field.defaultText);
  } else {
    record->*field.number = field.defaultNumber;
  }
}

// Finds the row by comparing member pointers. Only kNumber rows are bounded, so a switch's raw
// value passes through unchanged, as does a member that no row names.
int32_t BoundedNumberOf(int32_t SettingsRecord::*member, const SettingsRecord& record) {
  int32_t value = record.*member;
  for (const SettingsField& field : kSettingsFields) {
    if (field.number != member) continue;
    return field.kind == FieldKind::kNumber ? WithinBounds(field, value) : value;
  }
  return value;
}

int32_t FormNumberValue(const SettingsField& field, const char* text) {
  // For example, "300" for AdmitIPv6Prefix lies above 128 and yields 64.
  return WithinBounds(field, ParseFormNumber(text));
}

namespace {

// The one rule of each kind for a value that came from outside, through the
// form or straight from the INI file: a number outside its bounds becomes its
// default, a switch 1 or 0, an empty password its field's fallback.
void HoldField(const SettingsField& field, SettingsRecord* record) {
  switch (field.kind) {
    case FieldKind::kNumber:
      record->*field.number = WithinBounds(field, record->*field.number);
      break;
    case FieldKind::kSwitch:
      // Any nonzero value, such as 7 or -1, becomes 1.
      record->*field.number = record->*field.number != 0 ? 1 : 0;
      break;
    case FieldKind::kPassword: {
      char* target = record->*field.text;
      // Only an entirely empty password is replaced; one made of blanks alone is kept.
      if (target[0] == '\0') CopyText(target, sizeof(record->*field.text), field.emptyFormText);
      break;
    }
    case FieldKind::kText:
      break;
  }
}

}  // namespace

void ApplyFormValue(const SettingsField& field, const char* text, bool ticked,
                    SettingsRecord* record) {
  switch (field.kind) {
    case FieldKind::kNumber:
      // Stored raw here; HoldField below then applies the bounds, so this path and
      // HoldToFormBounds share one rule.
      record->*field.number = ParseFormNumber(text);
      break;
    case FieldKind::kSwitch:
      record->*field.number = ticked ? 1 : 0;
      break;
    case FieldKind::kPassword:
    case FieldKind::kText:
      // Blanks are kept: they are part of the password.
      CopyText(record->*field.text, sizeof(record->*field.text), text);
      break;
  }
  HoldField(field, record);
}

void HoldToFormBounds(SettingsRecord* record) {
  for (const SettingsField& field : SettingsFields()) HoldField(field, record);
}
