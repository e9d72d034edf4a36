#include "replay_cache.h"

#include <gtest/gtest.h>

namespace {

struct Nonce {
  uint8_t bytes[kKnockNonceBytes];
  explicit Nonce(uint8_t first) : bytes{first} {}
};

const int64_t kNow = 1700000000;

TEST(ReplayCache, HoldsANonceWhileItsTimeIsInTheWindow) {
  ReplayCache cache;
  Nonce a(1);
  ASSERT_TRUE(cache.Admit(a.bytes, kNow, kNow, 60));
  EXPECT_FALSE(cache.Admit(a.bytes, kNow, kNow, 60));
  EXPECT_FALSE(cache.Admit(a.bytes, kNow, kNow + 60, 60));
  EXPECT_EQ(1u, cache.Count());
  EXPECT_TRUE(cache.Admit(Nonce(2).bytes, kNow, kNow, 60));
  EXPECT_EQ(2u, cache.Count());
}

// A knock stamped ahead of the clock stays replayable for longer, so it is
// kept until its own time, not the moment of its arrival, leaves the window.
TEST(ReplayCache, ForgetsByTheKnocksTimeNotItsArrival) {
  ReplayCache cache;
  ASSERT_TRUE(cache.Admit(Nonce(1).bytes, kNow - 60, kNow, 60));
  ASSERT_TRUE(cache.Admit(Nonce(2).bytes, kNow + 60, kNow, 60));
  ASSERT_TRUE(cache.Admit(Nonce(3).bytes, kNow + 1, kNow + 1, 60));
  EXPECT_EQ(2u, cache.Count()) << "the first one's time left the window";
  EXPECT_FALSE(cache.Admit(Nonce(2).bytes, kNow + 60, kNow + 120, 60));
  ASSERT_TRUE(cache.Admit(Nonce(4).bytes, kNow + 121, kNow + 121, 60));
  EXPECT_EQ(1u, cache.Count());
}

// After the window was narrower, a nonce of an older time may have been
// forgotten already: such a knock cannot be told from a replay.
TEST(ReplayCache, RefusesTimesOlderThanItStillCovers) {
  ReplayCache cache;
  ASSERT_TRUE(cache.Admit(Nonce(1).bytes, kNow, kNow, 10));
  ASSERT_TRUE(cache.Admit(Nonce(2).bytes, kNow + 20, kNow + 20, 10));
  EXPECT_EQ(1u, cache.Count());
  EXPECT_FALSE(cache.Admit(Nonce(1).bytes, kNow, kNow + 20, 3600)) << "forgotten, so refused";
  EXPECT_FALSE(cache.Admit(Nonce(9).bytes, kNow + 9, kNow + 20, 3600));
  EXPECT_TRUE(cache.Admit(Nonce(9).bytes, kNow + 10, kNow + 20, 3600));
  cache.Clear();
  EXPECT_EQ(0u, cache.Count());
  EXPECT_TRUE(cache.Admit(Nonce(1).bytes, kNow, kNow + 20, 3600));
}

// The clock jumps back and forth and the window narrows: a nonce taken
// before is held, one never seen is never called held, whatever the times.
struct ClockStep {
  uint8_t nonce;
  int64_t time;  // the knock's
  int64_t now;
  int32_t window;
  Admission want;
};

TEST(ReplayCache, OnlyAHeldNonceIsAReplayWhateverTheClockDid) {
  const ClockStep steps[] = {
      {1, kNow, kNow, 60, Admission::kTaken},
      {1, kNow, kNow, 60, Admission::kHeld},
      {2, kNow + 3600, kNow + 3600, 60, Admission::kTaken},  // clock forward: 1 forgotten
      {3, kNow, kNow, 60, Admission::kOlderThanCovered},     // clock back: a new nonce
      {1, kNow, kNow, 60, Admission::kOlderThanCovered},     // the forgotten one
      {2, kNow + 3600, kNow, 60, Admission::kHeld},          // still held after the jump back
      {4, kNow + 3600, kNow + 3600, 10, Admission::kTaken},
      {4, kNow + 3600, kNow + 3610, 10, Admission::kHeld},
  };
  ReplayCache cache;
  for (const ClockStep& step : steps) {
    EXPECT_EQ(step.want, cache.Take(Nonce(step.nonce).bytes, step.time, step.now, step.window))
        << "nonce " << int(step.nonce) << " at " << step.now - kNow;
  }
}

// Read back at a start: entries older than the window are dropped, those of
// a later time kept (they become valid once the clock reaches them), and a
// nonce restored is a replay.
TEST(ReplayCache, RestoreKeepsTheWindowAndWhatLiesAhead) {
  ReplayCache cache;
  auto entry = [](uint8_t first, int64_t time) {
    ReplayEntry e = {};
    e.nonce[0] = first;
    e.time = time;
    return e;
  };
  cache.Restore({entry(1, kNow - 61), entry(2, kNow - 60), entry(3, kNow + 3000), entry(4, 0),
                 entry(5, INT64_MAX)},
                kNow, 60);
  EXPECT_EQ(3u, cache.Count());
  EXPECT_EQ(Admission::kHeld, cache.Take(Nonce(2).bytes, kNow - 60, kNow, 60));
  EXPECT_EQ(Admission::kHeld, cache.Take(Nonce(3).bytes, kNow + 3000, kNow, 60));
  EXPECT_EQ(Admission::kTaken, cache.Take(Nonce(1).bytes, kNow, kNow, 60));
  std::vector<ReplayEntry> held = cache.Entries();
  ASSERT_EQ(4u, held.size());
  EXPECT_EQ(1, held[0].nonce[0]);
  EXPECT_EQ(kNow, held[0].time);
}

}  // namespace
