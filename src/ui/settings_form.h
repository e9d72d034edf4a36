// The settings form: six edit fields and three check boxes that show and edit
// the values of Settings.
#ifndef DADERI_UI_SETTINGS_FORM_H
#define DADERI_UI_SETTINGS_FORM_H

#include <windows.h>

#include <cstdint>

// Stored by CreateControls; null until then or when a control failed.
extern HWND portEdit, openPasswordEdit, closePasswordEdit, ttlEdit, maxFailEdit, blockSecEdit;
extern HWND allowIcmpCheck, defaultBlockCheck, strictCheck;

// What an empty Close Password field stands for.
extern const char kEmptyClosePasswordFallback[];

// Shows all nine values of Settings as they are, also out-of-range numbers.
void FillFormFromSettings();
// Reads all nine values, each number held to its bounds and each empty
// password replaced by its fallback, and commits them as one record.
void ReadSettingsFromForm();
// Makes the integer, written with "%d", the field's text.
void SetFieldInt(HWND field, int32_t value);
// The field's number when minimum <= number <= maximum, else the default.
int32_t ReadFieldInt(HWND field, int32_t defaultValue, int32_t minimum, int32_t maximum);

#endif
