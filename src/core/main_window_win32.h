// The main window handle that the log posts its lines to (Windows only).
#ifndef DADERI_CORE_MAIN_WINDOW_WIN32_H
#define DADERI_CORE_MAIN_WINDOW_WIN32_H

#include <windows.h>

// WM_APP + 101: wParam 0, lParam a heap copy (malloc) of one window line.
#define WM_APPEND_LOG (WM_APP + 101)

// Null until the window procedure sets it at the start of WM_CREATE; written
// once on the UI thread before any worker exists, read from any thread.
extern HWND mainWindow;

#endif
