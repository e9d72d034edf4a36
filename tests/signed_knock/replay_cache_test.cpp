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

}  // namespace
