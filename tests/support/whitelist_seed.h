// Puts an address on the whitelist with a chosen expiry, through the
// whitelist's own grant (so its rules and file are made as for a knock).
#ifndef DADERI_TESTS_SUPPORT_WHITELIST_SEED_H
#define DADERI_TESTS_SUPPORT_WHITELIST_SEED_H

#include "seams.h"

// Grants the address with the TTL that makes it expire at expireTime (now
// read from the clock seam); the settings are as before afterwards.
void AdmitUntil(const char* address, TimeValue expireTime);

#endif
