// The main window "Devededaza" of class "Daderi_GUI_Class": the window
// procedure that dispatches to the commands, the refresh and the log pane,
// and the handlers the window puts into the seam table.
#ifndef DADERI_UI_MAIN_WINDOW_H
#define DADERI_UI_MAIN_WINDOW_H

#include <windows.h>

#include "control_ids.h"
#include "controls.h"

// WM_APP + 101: wParam 0, lParam a heap copy (malloc) of one window line.
#define WM_APPEND_LOG (WM_APP + 101)

extern const char kMainWindowClass[];

// Null until the window procedure sets it at the start of WM_CREATE; written
// once on the UI thread before any worker exists, read from any thread.
extern HWND mainWindow;
// Kept by WinMain; every window of the program is created with it.
extern HINSTANCE programInstance;

// Registers "Daderi_GUI_Class"; false when RegisterClassA failed.
bool RegisterMainWindowClass();
// Creates the 1100 x 720 main window; WM_CREATE loads and shows the settings,
// starts timer 1, logs the two start lines and re-creates the permanent knock
// rule before this returns. Null when CreateWindowExA failed.
HWND CreateMainWindow();

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Makes the message boxes owned by mainWindow and the log pane the
// receivers of the seam table's questions and log lines.
void InstallWindowHandlers();
// The window's handlers themselves.
int ShowOperatorBox(const char* text, unsigned style);
void PostLogLineToWindow(const char* windowLine);

#endif
