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
// an expiry or block end near 2038 never turns into a time long past.
inline TimeValue TimeAfter(TimeValue t, int32_t seconds) {
  int64_t sum = int64_t{t} + seconds;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<TimeValue>(sum);
}

#endif
