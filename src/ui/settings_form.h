// The settings form: the edit fields and check boxes that show and edit the
// values of Settings, one control per setting the form shows.
#ifndef DADERI_UI_SETTINGS_FORM_H
#define DADERI_UI_SETTINGS_FORM_H

#include <windows.h>

#include <cstdint>

#include "controls.h"
#include "settings.h"

// Shows every value of Settings as it is, also out-of-range numbers.
void FillFormFromSettings();
// Reads every value, each number held to its bounds and each empty password
// replaced by its fallback, into a copy of the settings in force; the
// settings themselves stay as they are.
SettingsRecord SettingsFromForm();
// The same, committed as one record.
void ReadSettingsFromForm();
// Makes the integer, written with "%d", the field's text.
void SetFieldInt(HWND field, int32_t value);

#endif
