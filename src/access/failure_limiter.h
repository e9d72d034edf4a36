// Per-address failure counting in fixed 60-second windows, with a block once
// an address has failed too often.
#ifndef DADERI_ACCESS_FAILURE_LIMITER_H
#define DADERI_ACCESS_FAILURE_LIMITER_H

#include <string>

#include "seams.h"

struct FailRecord {
  std::string ip;
  TimeValue windowStart;
  int32_t failCount;
  TimeValue blockedUntil;
};

// True while the address is blocked.
bool IsBlocked(const char* address);
// Counts one failed knock; may block the address and log "Fail blocked: %s, seconds=%d".
void RecordFailure(const char* address);
// Drops the address's record, if any.
void ForgetFailures(const char* address);
// Drops records whose window opened over 600 seconds ago and that are not blocked.
void PruneFailTable();

#endif
