// The window's commands: the eight buttons, carried out by the part the
// window plays, and the close request.
#ifndef DADERI_UI_WINDOW_COMMANDS_H
#define DADERI_UI_WINDOW_COMMANDS_H

#include <windows.h>

#include "window_role.h"

// Runs the command of a button (IsCommandId) in the given role; other ids do
// nothing.
void RunWindowCommand(const WindowRole& role, int id);
// WM_CLOSE: stops a running service, then asks whether to exit and destroys
// the window when the answer is Yes.
void HandleCloseRequest(HWND window);

// The text of the close question.
extern const char kExitQuestion[];

#endif
