// The whitelist itself. Only the whitelist's own code (and its unit test,
// which sets up lists no sequence of knocks could make) reaches in here;
// everyone else reads through WhitelistSnapshot and WhitelistCount.
#ifndef DADERI_ACCESS_WHITELIST_STORE_H
#define DADERI_ACCESS_WHITELIST_STORE_H

#include <vector>

#include "whitelist.h"

// In the order of admission. Touched only while accessLock is held.
extern std::vector<WhitelistEntry> Whitelist;

#endif
