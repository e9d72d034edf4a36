// The window as the control panel of the installed Windows service: with the
// service installed for this program file, the window runs no knock service
// of its own. Its commands go to the service, its status line shows the
// service's state, its whitelist view the whitelist file the service keeps,
// and its log pane follows "Daderi.log", which both processes append to.
#ifndef DADERI_UI_SERVICE_PANEL_H
#define DADERI_UI_SERVICE_PANEL_H

// Set once at window creation by ChooseWindowRole; UI thread only.
extern bool windowIsServicePanel;

// Asks the service manager whether the service runs this program file. If it
// does, the log pane is fed from the log file from here on (so the window's
// own lines show once, in the file's order) and following begins at the
// file's current end.
void ChooseWindowRole();
// Start, Stop, Save Config, the three maintenance commands and Clear Log
// View, carried out through the service.
void RunPanelCommand(int id);
// "RUNNING (service)" or "STOPPED (service)", with the count of the file.
void UpdatePanelStatusLine();
// The rows of the whitelist file.
void RefreshPanelWhitelistView();
// Appends the lines added to the log file since the last tick to the pane.
void FollowServiceLog();

#endif
