// The nonces of accepted signed knocks, kept while their time is within the
// knock window, so that a knock seen on the path cannot be sent again. Only
// knocks whose MAC matched come here, so strangers cannot fill it.
#ifndef DADERI_SIGNED_KNOCK_REPLAY_CACHE_H
#define DADERI_SIGNED_KNOCK_REPLAY_CACHE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

constexpr size_t kKnockNonceBytes = 16;

// One accepted nonce with the time its knock carried.
struct ReplayEntry {
  uint8_t nonce[kKnockNonceBytes];
  int64_t time;
};

// What Take made of a nonce.
enum class Admission {
  kTaken,            // not held before, and now held
  kHeld,             // held already: the knock is a replay
  kOlderThanCovered  // its time lies before what the cache still covers
};

class ReplayCache {
 public:
  // Forgets the nonces whose time lies more than windowSeconds before now,
  // then takes the nonce in; false, with nothing taken, when it is still
  // remembered, or when its time is older than the oldest time the cache
  // still covers (a nonce forgotten under a narrower window, or before the
  // clock was set back, cannot be told apart from a replay). Any thread.
  bool Admit(const uint8_t (&nonce)[kKnockNonceBytes], int64_t time, int64_t now,
             int32_t windowSeconds);
  // The same, telling a nonce held apart from one that cannot be told from a
  // replay: only a held nonce is a replay, whatever the clock did.
  Admission Take(const uint8_t (&nonce)[kKnockNonceBytes], int64_t time, int64_t now,
                 int32_t windowSeconds);
  // Every nonce held, with its time, for the replay file.
  std::vector<ReplayEntry> Entries() const;
  // Takes in the entries read back from the replay file, except those whose
  // time lies more than windowSeconds before now; a nonce already held keeps
  // its time. A knock dated after the window is kept: it becomes valid, and
  // so replayable, once the clock reaches it.
  void Restore(const std::vector<ReplayEntry>& entries, int64_t now, int32_t windowSeconds);
  // The number of nonces held.
  size_t Count() const;
  // Forgets everything, the covered time included.
  void Clear();

 private:
  typedef std::array<uint8_t, kKnockNonceBytes> Nonce;
  mutable std::mutex lock_;
  std::map<Nonce, int64_t> times_;  // nonce -> the time its knock carried
  int64_t coveredFrom_ = INT64_MIN;  // every accepted nonce with a later time is held
};

#endif
