#include "failed_knock_log.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "event_log.h"
#include "hash_mix.h"
#include "seams.h"
#include "socket_shim.h"

namespace {

// The distinct senders of one second's held-back failures: an open-addressing
// set of keys (0 marks an empty place), at most half full. A dotted IPv4
// address is its own key, so the count is exact; any other text is hashed
// into a range that no address uses.
class SenderSet {
 public:
  // Adds the sender; nothing when it is already in.
  void Add(const char* sender) {
    if (2 * (count_ + 1) > places_.size()) Grow();
    uint64_t key = KeyOf(sender);
    size_t mask = places_.size() - 1;
    for (size_t i = MixBits(key) & mask;; i = (i + 1) & mask) {
      if (places_[i] == key) return;
      if (places_[i] == 0) {
        places_[i] = key;
        ++count_;
        return;
      }
    }
  }
  int Count() const { return static_cast<int>(count_); }
  // Empties the set; memory sized for a far larger second than the last one
  // goes back.
  void Clear() {
    if (places_.size() > 8 * (count_ + 1) && places_.size() > kMinPlaces) {
      std::vector<uint64_t>().swap(places_);
    } else {
      std::fill(places_.begin(), places_.end(), 0);
    }
    count_ = 0;
  }

 private:
  static constexpr size_t kMinPlaces = 256;

  // 1 + the address for dotted IPv4 text as the worker writes it; otherwise
  // a hash of the text with the top bit set.
  static uint64_t KeyOf(const char* text) {
    uint32_t address = 0;
    if (ParseIPv4(text, strlen(text), &address)) return uint64_t{address} + 1;
    return HashText(0, text) | (uint64_t{1} << 63);
  }

  void Grow() {
    std::vector<uint64_t> old;
    old.swap(places_);
    places_.assign(old.empty() ? kMinPlaces : 2 * old.size(), 0);
    size_t mask = places_.size() - 1;
    for (uint64_t key : old) {
      if (key == 0) continue;
      size_t i = MixBits(key) & mask;
      while (places_[i] != 0) i = (i + 1) & mask;
      places_[i] = key;
    }
  }

  std::vector<uint64_t> places_;
  size_t count_ = 0;
};

std::mutex failedKnockLock;
// The clock second being counted; written under the lock, read without it
// by the worker's every turn.
std::atomic<TimeValue> second{0};
int linesThisSecond = 0;
int heldBack = 0;            // failures of that second not logged one by one
SenderSet heldBackSenders;
int heldBackBlocks = 0;      // blocks of that second not logged one by one
// Lets every turn of the worker pass without the lock while nothing is held.
std::atomic<bool> anythingHeld{false};

// Written under the lock, so that the summary of a second always comes
// before the lines of the next one.
void WriteSummaryLocked() {
  if (heldBack > 0 && heldBackBlocks > 0) {
    LogEvent("AUTH FAIL: %d more failed knocks from %d senders were not logged one by one. "
             "%d senders were blocked and not logged one by one.",
             heldBack, heldBackSenders.Count(), heldBackBlocks);
  } else if (heldBack > 0) {
    LogEvent("AUTH FAIL: %d more failed knocks from %d senders were not logged one by one.",
             heldBack, heldBackSenders.Count());
  } else if (heldBackBlocks > 0) {
    LogEvent("Fail blocked: %d senders were blocked and not logged one by one.", heldBackBlocks);
  }
  heldBack = 0;
  heldBackSenders.Clear();
  heldBackBlocks = 0;
  anythingHeld = false;
}

void EnterSecondLocked(TimeValue now) {
  if (now == second.load()) return;
  WriteSummaryLocked();
  second = now;
  linesThisSecond = 0;
}

// Takes one of this second's lines; false when they are used up.
bool TakeLineLocked(TimeValue now) {
  EnterSecondLocked(now);
  if (linesThisSecond >= kFailedKnockLinesPerSecond) return false;
  ++linesThisSecond;
  return true;
}

}  // namespace

void LogFailedKnock(const char* sender, const char* detail) {
  TimeValue now = CurrentTime();
  std::lock_guard<std::mutex> hold(failedKnockLock);
  if (TakeLineLocked(now)) {
    if (detail != nullptr && detail[0] != '\0') {
      LogEvent("AUTH FAIL: %s (%s)", sender, detail);
    } else {
      LogEvent("AUTH FAIL: %s", sender);
    }
    return;
  }
  if (heldBack < INT32_MAX) ++heldBack;
  heldBackSenders.Add(sender);
  anythingHeld = true;
}

void LogFailBlocked(const char* sender, int32_t seconds) {
  TimeValue now = CurrentTime();
  std::lock_guard<std::mutex> hold(failedKnockLock);
  if (TakeLineLocked(now)) {
    LogEvent("Fail blocked: %s, seconds=%d", sender, seconds);
    return;
  }
  if (heldBackBlocks < INT32_MAX) ++heldBackBlocks;
  anythingHeld = true;
}

void SumUpFailedKnocks() {
  if (!anythingHeld.load()) return;
  TimeValue now = CurrentTime();
  if (now == second.load()) return;
  std::lock_guard<std::mutex> hold(failedKnockLock);
  EnterSecondLocked(now);
}

void SumUpFailedKnocksNow() {
  if (!anythingHeld.load()) return;
  std::lock_guard<std::mutex> hold(failedKnockLock);
  WriteSummaryLocked();
}

void ResetFailedKnockLog() {
  std::lock_guard<std::mutex> hold(failedKnockLock);
  second = 0;
  linesThisSecond = 0;
  heldBack = 0;
  heldBackSenders.Clear();
  heldBackBlocks = 0;
  anythingHeld = false;
}
