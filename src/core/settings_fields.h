// The table of settings fields: for each setting its INI key, its member of
// SettingsRecord, its kind, its default and, for numbers, the bounds the form
// holds it to. Defaults, the INI file and the settings form are all driven
// from this one table, in its order (which is the key order of the file).
#ifndef DADERI_CORE_SETTINGS_FIELDS_H
#define DADERI_CORE_SETTINGS_FIELDS_H

#include <cstddef>
#include <cstdint>

#include "settings.h"

// kText: a text that is no secret and has no fallback (AdmitPorts); it is
// checked where it is used, not held by the form.
enum class FieldKind { kNumber, kSwitch, kPassword, kText };

struct SettingsField {
  const char* key;  // the INI key in section Auth, and the member's name
  FieldKind kind;
  int32_t SettingsRecord::*number;    // kNumber and kSwitch
  char (SettingsRecord::*text)[kPasswordSize];  // kPassword and kText
  int32_t defaultNumber;              // kNumber and kSwitch
  const char* defaultText;            // kPassword and kText
  int32_t minimum, maximum;           // kNumber: the form's inclusive bounds
  const char* emptyFormText;          // kPassword: what an empty form field stands for
};

// Every row, in table order: for (const SettingsField& f : SettingsFields()).
struct SettingsFieldRange {
  const SettingsField* first;
  const SettingsField* last;
  const SettingsField* begin() const { return first; }
  const SettingsField* end() const { return last; }
};
SettingsFieldRange SettingsFields();

// The row of an INI key, or null.
const SettingsField* FindSettingsField(const char* key);

// The built-in passwords, and what an empty Close field stands for (not the
// default Close password but a fallback of its own).
extern const char kDefaultOpenPassword[];
extern const char kDefaultClosePassword[];
extern const char kEmptyClosePasswordFallback[];

// Puts the field's default into the record.
void ApplyDefault(const SettingsField& field, SettingsRecord* record);

// The record's number in member held to its row's bounds: kept when it lies
// within them, else the row's default. For a number that no form field holds
// to its bounds before it is used.
int32_t BoundedNumberOf(int32_t SettingsRecord::*member, const SettingsRecord& record);

// The form's text of a number field: read as atol reads it, kept when it lies
// within the field's bounds, else the field's default.
int32_t FormNumberValue(const SettingsField& field, const char* text);
// Puts what the form shows into the record: the text of a number (held to its
// bounds) or of a password (an empty one replaced by the field's fallback),
// the tick of a switch (1 or 0).
void ApplyFormValue(const SettingsField& field, const char* text, bool ticked,
                    SettingsRecord* record);

// Holds every value of the record as a read of the form would: a number
// outside its bounds becomes its default, a switch 1 or 0, an empty password
// its fallback. For settings taken from the INI file without a form in
// between (the Windows service).
void HoldToFormBounds(SettingsRecord* record);

#endif
