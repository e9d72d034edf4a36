// The window's view: the status line, the rows of the whitelist view and the
// log pane. Both roles of the window fill it, each from what it knows.
#ifndef DADERI_UI_WINDOW_VIEW_H
#define DADERI_UI_WINDOW_VIEW_H

#include <windows.h>

#include <string>

#include "seams.h"

// "Status: %s | UDP Port: %d | Whitelist: %d | TTL: %d sec | Strict: %s",
// with the given state text and whitelist count and the Port, TTL and Strict
// values in force.
void ShowStatusLine(const char* state, int whitelistCount);
// Removes every row of the whitelist view; false when there is no view.
bool EmptyWhitelistView();
// Appends one row to the whitelist view: address, expiry and seconds left.
// key is the team key that admitted the entry (empty for a password) and
// ports the text of its port list (empty: every port, shown as "all").
void AddWhitelistRow(int index, const char* ip, TimeValue expireTime, TimeValue now,
                     const std::string& key, const std::string& ports);
// Appends one window line at the end of the pane, after emptying the pane
// when it already holds more than 200000 characters.
void AppendToLogPane(const char* text);
// Clear Log View: empties the pane only; the log file keeps every line.
void ClearLogPane();
// WM_APPEND_LOG: appends the line and frees its block; a null block is ignored.
void TakeLogLine(LPARAM block);

#endif
