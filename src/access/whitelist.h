// The whitelist of admitted addresses with their expiry, carried into the
// firewall's allow rules and into "Daderi_whitelist.txt".
#ifndef DADERI_ACCESS_WHITELIST_H
#define DADERI_ACCESS_WHITELIST_H

#include <string>
#include <vector>

#include "access_state.h"
#include "seams.h"

struct WhitelistEntry {
  std::string ip;
  TimeValue expireTime;
};

// Touched only while accessLock is held.
extern std::vector<WhitelistEntry> Whitelist;

// Adds the address or refreshes its expiry to now + TTL, then its rules and file.
void GrantAccess(const char* address);
// Removes the first entry of the address, deletes its rules, rewrites the file.
void RevokeAccess(const char* address);
// Removes entries whose expiry is now or earlier, with their rules.
void SweepExpired();
// Replaces the list by the unexpired entries of the file and re-adds their rules.
void RestoreWhitelist();
// Empties the list and the file; no firewall command.
void ClearWhitelist();
// Rewrites the file from one snapshot of the list.
void SaveWhitelist();

#endif
