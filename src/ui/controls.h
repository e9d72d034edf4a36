// The child controls of the main window: their handles, their creation in a
// fixed order and their layout.
#ifndef DADERI_UI_CONTROLS_H
#define DADERI_UI_CONTROLS_H

#include <windows.h>

#include "settings_fields.h"

// The stock DEFAULT_GUI_FONT given to every control; never deleted.
extern HFONT guiFont;
// Null until CreateControls made them, or when that failed.
extern HWND statusLine, whitelistView, logLabel, logPane;
extern HWND portEdit, openPasswordEdit, closePasswordEdit, ttlEdit, maxFailEdit, blockSecEdit;
extern HWND allowIcmpCheck, defaultBlockCheck, strictCheck, logMaxEdit, signedOnlyCheck;

// One child of the main window with WS_CHILD and WS_VISIBLE and the GUI font.
HWND CreateChildControl(HWND parent, DWORD exStyle, const char* className, const char* text,
                        DWORD style, int x, int y, int width, int height, int id);
// Takes the GUI font, then creates the 30 controls of the main window in
// their fixed order.
void CreateControls(HWND parent);
// Full-row selection, grid lines and the columns "IP", "Expire Time", "Seconds Left".
void SetupWhitelistColumns();
// Stretches the status line, the whitelist view and the log pane to a client
// area of the given size (at least 800 x 650 is assumed), with the "Log:"
// label kept in the gap above the pane.
void LayoutControls(int width, int height);
// The handle of the form control that shows a setting, or null when the form
// has none. The handle itself is null when the control could not be made.
HWND* ControlOfField(const SettingsField& field);

#endif
