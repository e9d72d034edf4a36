#include "lazy_opened.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// The openings answer from a script, one answer per call; a successful one
// opens the number of the call.
std::vector<bool> script;
std::atomic<int> openings{0};

bool ScriptedOpen(int* value) {
  int call = openings.fetch_add(1);
  if (call >= static_cast<int>(script.size()) || !script[static_cast<size_t>(call)]) return false;
  *value = call + 1;
  return true;
}

struct RetryCase {
  const char* name;
  std::vector<bool> answers;  // of the successive openings
  std::vector<int> seen;      // by successive uses; 0: nothing opened
  int openingsMade;
};

class LazyOpenedRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(LazyOpenedRetry, KeepsOnlyASuccess) {
  const RetryCase& c = GetParam();
  script = c.answers;
  openings = 0;
  LazyOpened<int> opened(ScriptedOpen);
  for (size_t use = 0; use < c.seen.size(); ++use) {
    const int* value = opened.Get();
    EXPECT_EQ(c.seen[use], value == nullptr ? 0 : *value) << "use " << use;
  }
  EXPECT_EQ(c.openingsMade, openings.load());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyOpenedRetry,
    ::testing::Values(RetryCase{"opened_first_time", {true}, {1, 1, 1}, 1},
                      RetryCase{"failed_once", {false, true}, {0, 2, 2, 2}, 2},
                      RetryCase{"failed_twice", {false, false, true}, {0, 0, 3, 3}, 3},
                      RetryCase{"never_opens", {false, false, false}, {0, 0, 0}, 3}),
    CaseName());

// Threads that use it first at the same moment share one opening: a second
// one would leak whatever the first opened.
TEST(LazyOpened, RacingFirstUsesOpenOnce) {
  script = {true, true, true, true};
  openings = 0;
  LazyOpened<int> opened(ScriptedOpen);
  std::atomic<bool> go{false};
  std::vector<const int*> got(4, nullptr);
  std::vector<std::thread> users;
  for (size_t i = 0; i < got.size(); ++i)
    users.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      got[i] = opened.Get();
    });
  go = true;
  for (std::thread& user : users) user.join();
  EXPECT_EQ(1, openings.load());
  for (const int* value : got) {
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(1, *value);
  }
}

}  // namespace
