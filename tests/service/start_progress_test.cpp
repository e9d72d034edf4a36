// The checkpoints of a service start and the wait for it: a start that keeps
// finishing steps, however many, is waited for to its end; one stuck in a
// step is given up once its wait hint has passed.
#include "start_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

constexpr uint32_t kHintMs = 30000;
constexpr uint32_t kMinimumQuietMs = 10000;

// The service's side as the service entry runs it: once a second it looks at
// the finished steps and reports a risen checkpoint to the fake reporter.
struct FakeService {
  uint64_t steps = 0;
  StartProgress progress{0};
  uint32_t checkPoint = 1;  // the first report, made when the start begins
  std::vector<uint32_t> reported;

  void Second() {
    if (progress.Advanced(steps)) reported.push_back(++checkPoint);
  }
};

TEST(StartProgressTest, TheCheckpointRisesOnceForEverySecondWithFinishedSteps) {
  FakeService service;
  service.Second();  // nothing finished yet
  service.steps = 3;
  service.Second();
  service.Second();  // no step in this second
  service.steps = 4;
  service.Second();
  EXPECT_EQ((std::vector<uint32_t>{2, 3}), service.reported);
}

// Steps finished before the start began (commands of an earlier run in the
// same process) are not progress of this start.
TEST(StartProgressTest, StepsBeforeTheStartDoNotCount) {
  StartProgress progress(41);
  EXPECT_FALSE(progress.Advanced(41));
  EXPECT_TRUE(progress.Advanced(42));
  EXPECT_FALSE(progress.Advanced(42));
}

struct QuietCase {
  std::string name;
  uint32_t waitHintMs;
  uint64_t quietMs;  // since the checkpoint last changed
  bool keepWaiting;
};

class StartWatchQuietTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(StartWatchQuietTest, ASameCheckpointIsWaitedForAsLongAsTheHintOrTheMinimum) {
  const QuietCase& c = GetParam();
  StartWatch watch(1000, kMinimumQuietMs);
  ASSERT_TRUE(watch.KeepWaiting(7, c.waitHintMs, 2000));
  EXPECT_EQ(c.keepWaiting, watch.KeepWaiting(7, c.waitHintMs, 2000 + c.quietMs));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartWatchQuietTest,
    ::testing::Values(QuietCase{"within_the_hint", kHintMs, kHintMs, true},
                      QuietCase{"past_the_hint", kHintMs, kHintMs + 1, false},
                      QuietCase{"short_hint_within_the_minimum", 1000, kMinimumQuietMs, true},
                      QuietCase{"short_hint_past_the_minimum", 1000, kMinimumQuietMs + 1, false},
                      QuietCase{"no_hint_past_the_minimum", 0, kMinimumQuietMs + 1, false}),
    CaseName());

// A whitelist of 500 addresses restored one command after the other, 4 s a
// command: far longer than any fixed wait, and never given up while it
// moves on. Then a command that hangs: given up once the hint has passed.
TEST(StartWatchTest, ALongStartThatMovesOnIsWaitedForAndAStuckOneGivenUp) {
  FakeService service;
  uint64_t nowMs = 0;
  StartWatch watch(nowMs, kMinimumQuietMs);
  const uint64_t steps = 500;
  uint64_t lastRiseMs = 0;
  for (; service.steps < steps; nowMs += 1000) {
    if (nowMs % 4000 == 0) ++service.steps;
    uint32_t before = service.checkPoint;
    service.Second();
    if (service.checkPoint != before) lastRiseMs = nowMs;
    ASSERT_TRUE(watch.KeepWaiting(service.checkPoint, kHintMs, nowMs)) << nowMs;
  }
  EXPECT_GT(nowMs, 1000u * 1000u);
  for (; watch.KeepWaiting(service.checkPoint, kHintMs, nowMs); nowMs += 1000) {
    service.Second();
    ASSERT_LE(nowMs - lastRiseMs, kHintMs) << "still waiting for a start stuck in one step";
  }
  EXPECT_GT(nowMs - lastRiseMs, kHintMs);
}

// A checkpoint the service manager set back (the service stopped and was
// started again) is a change too, not a start that stands still.
TEST(StartWatchTest, AnyChangeOfTheCheckpointCountsAsProgress) {
  StartWatch watch(0, kMinimumQuietMs);
  ASSERT_TRUE(watch.KeepWaiting(9, kHintMs, 0));
  EXPECT_TRUE(watch.KeepWaiting(1, kHintMs, kHintMs + 5000));
  EXPECT_FALSE(watch.KeepWaiting(1, kHintMs, 2 * kHintMs + 5001));
}

}  // namespace
