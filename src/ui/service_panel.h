// The window as the control panel of the installed Windows service: with the
// service installed for this program file, the window runs no knock service
// of its own. Its commands go to the service, its status line shows the
// service's state, its whitelist view the whitelist file the service keeps,
// and its log pane follows "Daderi.log", which both processes append to.
#ifndef DADERI_UI_SERVICE_PANEL_H
#define DADERI_UI_SERVICE_PANEL_H

#include "window_role.h"

extern const WindowRole servicePanelRole;

// From here on the log pane is fed from the log file (so the window's own
// lines show once, in the file's order), following it from its current end.
void FeedLogPaneFromServiceLog();

#endif
