// The window running a knock service of its own, in this process: its
// commands act on the knock service and the firewall directly, and its view
// shows the whitelist held in memory.
#ifndef DADERI_UI_OWN_SERVICE_ROLE_H
#define DADERI_UI_OWN_SERVICE_ROLE_H

#include "window_role.h"

extern const WindowRole ownServiceRole;

// "Status: RUNNING" or "Status: STOPPED", with the count of the whitelist.
void UpdateStatusLine();
// Rebuilds every row of the whitelist view from the whitelist.
void RefreshWhitelistView();

#endif
