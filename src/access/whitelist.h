// The whitelist of admitted addresses with their expiry, carried into the
// firewall's allow rules and into "Daderi_whitelist.txt".
#ifndef DADERI_ACCESS_WHITELIST_H
#define DADERI_ACCESS_WHITELIST_H

#include <cstddef>
#include <string>
#include <vector>

#include "access_state.h"
#include "seams.h"

struct WhitelistEntry {
  std::string ip;
  TimeValue expireTime;
};

// A copy of the list in the order of admission, taken whole under
// accessLock; any thread. Readers never lock accessLock themselves.
std::vector<WhitelistEntry> WhitelistSnapshot();
// The number of entries; any thread.
size_t WhitelistCount();

// Adds the address or refreshes its expiry to now + TTL, then its rules and file.
void GrantAccess(const char* address);
// Removes the first entry of the address, deletes its rules, rewrites the file.
void RevokeAccess(const char* address);
// Removes entries whose expiry is now or earlier, with their rules.
void SweepExpired();
// Replaces the list by the unexpired entries of the file and re-adds their
// rules. Only plain dotted IPv4 addresses and the one text of an IPv6 address
// or /64 network are taken; any other token is named
// in the log and dropped from the file by the rewrite that follows.
void RestoreWhitelist();
// Empties the list and the file; no firewall command.
void ClearWhitelist();
// Deletes by name the allow rules of every address the whitelist file names,
// expired ones included (their rules may still stand), leaving the list and
// the file as they are: for taking away every rule of the program where the
// bulk delete cannot run.
void DeleteRulesOfFileListedAddresses();
// Rewrites the file from one snapshot of the list, through a temporary file
// renamed over it; rewrites are serialised, and a failed one keeps the old
// file and logs "Whitelist file could not be written, error=%lu.".
void SaveWhitelist();
// Every operation above leaves the list and the file alone when called by a
// thread whose work was given up (see given_up.h).

#endif
