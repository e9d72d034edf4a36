// Per-address failure counting in fixed 60-second windows, with a block once
// an address has failed too often. Every operation holds accessLock.
#ifndef DADERI_ACCESS_FAILURE_LIMITER_H
#define DADERI_ACCESS_FAILURE_LIMITER_H

#include <cstddef>
#include <cstdint>

#include "seams.h"

// True while the address is blocked.
bool IsBlocked(const char* address);
// Counts one failed knock; may block the address and log "Fail blocked: %s, seconds=%d".
// A new address that finds the table full (seams.maxFailRecords records)
// takes the place of the record whose window opened first.
void RecordFailure(const char* address);
// Drops the address's record, if any.
void ForgetFailures(const char* address);
// Drops records whose window opened over 600 seconds ago and that are not blocked.
void PruneFailTable();

// The number of records held.
size_t FailRecordCount();
// Drops every record and gives back their memory; for the program's start and for tests.
void ClearFailTable();

#endif
