// The main window "Devededaza" of class "Daderi_GUI_Class": its child
// controls, their layout and the window procedure that dispatches to the
// commands, the refresh and the log pane.
#ifndef DADERI_UI_MAIN_WINDOW_H
#define DADERI_UI_MAIN_WINDOW_H

#include <windows.h>

#include "control_ids.h"
#include "main_window_win32.h"

extern const char kMainWindowClass[];

// Kept by WinMain; every window of the program is created with it.
extern HINSTANCE programInstance;
// The stock DEFAULT_GUI_FONT given to every control; never deleted.
extern HFONT guiFont;
// Null until CreateControls made them, or when that failed.
extern HWND statusLine, whitelistView, logPane;

// Registers "Daderi_GUI_Class"; false when RegisterClassA failed.
bool RegisterMainWindowClass();
// Creates the 1100 x 720 main window; WM_CREATE loads and shows the settings,
// starts timer 1, logs the two start lines and re-creates the permanent knock
// rule before this returns. Null when CreateWindowExA failed.
HWND CreateMainWindow();

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One child of mainWindow with WS_CHILD and WS_VISIBLE and the GUI font.
HWND CreateChildControl(DWORD exStyle, const char* className, const char* text, DWORD style,
                        int x, int y, int width, int height, int id);
// Takes the GUI font, then creates the 27 controls in their fixed order.
void CreateControls();
// Full-row selection, grid lines and the columns "IP", "Expire Time", "Seconds Left".
void SetupWhitelistColumns();
// Stretches the status line, the whitelist view and the log pane to a client
// area of the given size (at least 800 x 650 is assumed).
void LayoutControls(int width, int height);

#endif
