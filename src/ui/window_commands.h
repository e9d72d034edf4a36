// What the main window does once it exists: the seven commands, the status
// line and whitelist view rebuilt every second, the log pane, and the close
// request.
#ifndef DADERI_UI_WINDOW_COMMANDS_H
#define DADERI_UI_WINDOW_COMMANDS_H

#include <windows.h>

#include "seams.h"

// Runs the command of a button id from 1011 to 1017; other ids do nothing.
void RunWindowCommand(int id);
// "Status: %s | UDP Port: %d | Whitelist: %d | TTL: %d sec | Strict: %s".
void UpdateStatusLine();
// Rebuilds every row of the whitelist view from the whitelist.
void RefreshWhitelistView();
// The status line with the given state text and whitelist count and the
// Port, TTL and Strict values in force.
void ShowStatusLine(const char* state, int whitelistCount);
// Appends one row to the whitelist view: address, expiry and seconds left.
void AddWhitelistRow(int index, const char* ip, TimeValue expireTime, TimeValue now);
// Appends one window line at the end of the pane, after emptying the pane
// when it already holds more than 200000 characters.
void AppendToLogPane(const char* text);
// WM_APPEND_LOG: appends the line and frees its block; a null block is ignored.
void TakeLogLine(LPARAM block);
// WM_CLOSE: stops a running service, then asks whether to exit.
void HandleCloseRequest();

// The text of the close question.
extern const char kExitQuestion[];

#endif
