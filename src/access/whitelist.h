// The whitelist of admitted addresses with their expiry, carried into the
// firewall's allow rules and into "Daderi_whitelist.txt".
#ifndef DADERI_ACCESS_WHITELIST_H
#define DADERI_ACCESS_WHITELIST_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "access_state.h"
#include "port_list.h"
#include "seams.h"

struct WhitelistEntry {
  WhitelistEntry() = default;
  WhitelistEntry(std::string address, TimeValue expiry, std::string byKey = std::string(),
                 PortList openPorts = PortList(), std::string others = std::string())
      : ip(std::move(address)),
        expireTime(expiry),
        key(std::move(byKey)),
        ports(std::move(openPorts)),
        otherFields(std::move(others)) {}

  std::string ip;
  TimeValue expireTime = 0;
  std::string key;          // the team key that admitted it; empty for a password
  PortList ports;           // what its rules open; every port when empty
  std::string otherFields;  // fields of its file line this version does not know
};

// What an admission is given: how long it lasts, the key that asked for it
// and the ports its rules open.
struct AdmissionTerms {
  int32_t ttl = 0;
  std::string key;
  PortList ports;
};

// The terms of a plain or DDK1 knock: the TTL setting and the ports of
// AdmitPorts; false when AdmitPorts is no port list (a Start refuses that,
// but the file may have been changed since).
bool DefaultAdmissionTerms(AdmissionTerms* terms);

// A copy of the list in the order of admission, taken whole under
// accessLock; any thread. Readers never lock accessLock themselves.
std::vector<WhitelistEntry> WhitelistSnapshot();
// The number of entries; any thread.
size_t WhitelistCount();

// Adds the address or refreshes its expiry to now + TTL, then its rules and
// file, on the default terms; false, with the refusal logged, when AdmitPorts
// cannot be read.
bool GrantAccess(const char* address);
// The same on given terms; an entry admitted again takes the key and ports
// of its latest admission.
void GrantAccess(const char* address, const AdmissionTerms& terms);
// Removes every entry the key admitted, with its rules, logging "Whitelist
// removed: %s (key %s revoked)" for each; returns how many went.
size_t RevokeAdmissionsOfKey(const char* key);
// The same for when no knock service runs: the entries are taken out of the
// whitelist file, not the list in memory, and their rules deleted by name.
size_t RevokeFileListedAdmissionsOfKey(const char* key);
// Removes the first entry of the address, deletes its rules, rewrites the file.
void RevokeAccess(const char* address);
// Removes entries whose expiry is now or earlier, with their rules.
void SweepExpired();
// Replaces the list by the unexpired entries of the file and re-adds their
// rules. Only plain dotted IPv4 addresses and the one text of an IPv6 address
// or /64 network are taken, with a key name and port list that can be read;
// any other token is named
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
