#include "replay_cache.h"

#include <algorithm>
#include <cstring>

bool ReplayCache::Admit(const uint8_t (&nonce)[kKnockNonceBytes], int64_t time, int64_t now,
                        int32_t windowSeconds) {
  return Take(nonce, time, now, windowSeconds) == Admission::kTaken;
}

Admission ReplayCache::Take(const uint8_t (&nonce)[kKnockNonceBytes], int64_t time, int64_t now,
                            int32_t windowSeconds) {
  std::lock_guard<std::mutex> hold(lock_);
  int64_t oldestKept = now - windowSeconds;
  // Only accepted knocks come here, a handful a minute, so a walk is cheap.
  for (auto at = times_.begin(); at != times_.end();) {
    at = at->second < oldestKept ? times_.erase(at) : std::next(at);
  }
  coveredFrom_ = std::max(coveredFrom_, oldestKept);
  Nonce key;
  memcpy(key.data(), nonce, kKnockNonceBytes);
  if (times_.count(key) != 0) return Admission::kHeld;
  if (time < coveredFrom_) return Admission::kOlderThanCovered;
  times_.emplace(key, time);
  return Admission::kTaken;
}

std::vector<ReplayEntry> ReplayCache::Entries() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<ReplayEntry> entries;
  entries.reserve(times_.size());
  for (const auto& held : times_) {
    ReplayEntry entry;
    memcpy(entry.nonce, held.first.data(), kKnockNonceBytes);
    entry.time = held.second;
    entries.push_back(entry);
  }
  return entries;
}

// The window test is written so that it cannot overflow for any time read
// back: now lies far from both ends of the 64-bit range.
void ReplayCache::Restore(const std::vector<ReplayEntry>& entries, int64_t now,
                          int32_t windowSeconds) {
  std::lock_guard<std::mutex> hold(lock_);
  int64_t oldestKept = now - windowSeconds;
  for (const ReplayEntry& entry : entries) {
    if (entry.time < oldestKept) continue;
    Nonce key;
    memcpy(key.data(), entry.nonce, kKnockNonceBytes);
    times_.emplace(key, entry.time);
  }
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
