// Per-address failure counting in fixed 60-second windows, with a block once
// an address has failed too often. Every operation holds accessLock.
#ifndef DADERI_ACCESS_FAILURE_LIMITER_H
#define DADERI_ACCESS_FAILURE_LIMITER_H

#include <cstddef>
#include <cstdint>

#include "seams.h"

// True while the address is blocked.
bool IsBlocked(const char* address);
// Counts one failed knock and may block the address: the seconds of the block
// this failure began, else 0. Logs nothing, so that nothing waits on the log
// file while accessLock is held; the caller writes the "Fail blocked" line.
// A new address that finds the table full (seams.maxFailRecords records)
// takes the place of the record whose window opened first.
int32_t RecordFailure(const char* address);
// Drops the address's record, if any.
void ForgetFailures(const char* address);
// Drops records whose window opened over 600 seconds ago and that are not blocked.
void PruneFailTable();

// The number of records held.
size_t FailRecordCount();
// Drops every record and gives back their memory; for the program's start and for tests.
void ClearFailTable();

#endif
