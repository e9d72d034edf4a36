// The lock shared by the whitelist and the failure table, and the time
// arithmetic both of them use.
#ifndef DADERI_ACCESS_ACCESS_STATE_H
#define DADERI_ACCESS_ACCESS_STATE_H

#include <cstdint>
#include <mutex>

#include "seams.h"

// accessLock, which guards Whitelist and FailTable. Never held while a
// firewall command runs; the only line logged under it is the failure
// limiter's block line.
std::mutex& AccessLock();

// t + seconds, held at the ends of the time range instead of wrapping, so that
// an expiry or block end near the end of time never turns into a time long
// past.
inline TimeValue TimeAfter(TimeValue t, int32_t seconds) {
  if (seconds > 0 && t > INT64_MAX - seconds) return INT64_MAX;
  if (seconds < 0 && t < INT64_MIN - seconds) return INT64_MIN;
  return t + seconds;
}

#endif
