#include "replay_cache.h"

#include <algorithm>
#include <cstring>

bool ReplayCache::Admit(const uint8_t (&nonce)[kKnockNonceBytes], int64_t time, int64_t now,
                        int32_t windowSeconds) {
  std::lock_guard<std::mutex> hold(lock_);
  int64_t oldestKept = now - windowSeconds;
  // Only accepted knocks come here, a handful a minute, so a walk is cheap.
  for (auto at = times_.begin(); at != times_.end();) {
    at = at->second < oldestKept ? times_.erase(at) : std::next(at);
  }
  coveredFrom_ = std::max(coveredFrom_, oldestKept);
  if (time < coveredFrom_) return false;
  Nonce key;
  memcpy(key.data(), nonce, kKnockNonceBytes);
  return times_.emplace(key, time).second;
}

size_t ReplayCache::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return times_.size();
}

void ReplayCache::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  times_.clear();
  coveredFrom_ = INT64_MIN;
}
