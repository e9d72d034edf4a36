/*
 * Tests the failure limiter (RecordFailure, IsBlocked, ForgetFailures, PruneFailTable) against a
 * fake clock and limits set through UseLimits. Scripted timelines follow one address second by
 * second. Single tests cover logging and the lock, exact key matching and time near INT32_MAX.
 * Full-table cases with a shrunken bound show which record makes room. A randomised run compares
 * the table, after every step, with ListLimiter, a plain list that applies the rules literally.
 * Each fixture empties the fail table before and after, keeps data files in a temporary directory
 * and captures log lines.
 */
#include "failure_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "access_lock_probe.h"
#include "fail_table.h"
#include "settings.h"
#include "test_support.h"

namespace {

// Every scripted second is an offset from this start, set through At.
constexpr TimeValue kStart = 1700000000;

// Copies the settings in force, changes only the two limit fields and commits them, so every other
// setting keeps its value.
void UseLimits(int32_t maxFailPerMinute, int32_t failBlockSeconds) {
  SettingsRecord settings = SnapshotSettings();
  settings.MaxFailPerMinute = maxFailPerMinute;
  settings.FailBlockSeconds = failBlockSeconds;
  CommitSettings(settings);
}

class FailureLimiterTest : public ::testing::Test {
 protected:
  // The fail table is global, so it is emptied both before and after each test; otherwise records
  // would pass from one test to the next.
  FailureLimiterTest() { ClearFailTable(); }
  ~FailureLimiterTest() override { ClearFailTable(); }
  void At(int32_t second) { clock.Set(kStart + second); }

  DataFilesInTemp files;
  FakeClock clock{kStart};
  LogCapture pane;
};

// ---- timelines of one address, second by second ----

enum class Act { Fail, Blocked, Open, Forget, Prune };

struct Step {
  int32_t second;
  Act act;
  // Read only by Prune steps: the number of records the table must hold after the prune.
  size_t recordsAfterPrune = 0;
};

struct Timeline {
  const char* name;
  int32_t maxFailPerMinute;
  int32_t failBlockSeconds;
  std::vector<Step> steps;
  int blocks;  // failures that began a block
};

// A first failure opens a 60-second window with a count of one. Each failure inside the window
// adds one, and reaching maxFailPerMinute blocks for failBlockSeconds. In the first timeline the
// tenth failure, at 45, blocks until 345, so 344 is still blocked and 345 is open. A failure 60 or
// more seconds after the window opened starts a new window instead, as at 61 in the second
// timeline, where the count goes back to one.
const Timeline kTimelines[] = {
    {"DefaultsBlockAtTheTenthFailureForFiveMinutes", 10, 300,
     {{0, Act::Fail}, {5, Act::Fail}, {10, Act::Fail}, {15, Act::Fail}, {20, Act::Fail},
      {25, Act::Fail}, {30, Act::Fail}, {35, Act::Fail}, {40, Act::Fail}, {40, Act::Open},
      {45, Act::Fail}, {45, Act::Blocked}, {344, Act::Blocked}, {345, Act::Open}},
     1},
    {"TenthFailureAfterTheWindowOpensANewOne", 10, 300,
     {{0, Act::Fail}, {7, Act::Fail}, {14, Act::Fail}, {21, Act::Fail}, {28, Act::Fail},
      {35, Act::Fail}, {42, Act::Fail}, {49, Act::Fail}, {59, Act::Fail}, {61, Act::Fail},
      {61, Act::Open}, {62, Act::Fail}, {63, Act::Fail}, {64, Act::Fail}, {65, Act::Fail},
      {66, Act::Fail}, {67, Act::Fail}, {68, Act::Fail}, {69, Act::Fail}, {69, Act::Open},
      {70, Act::Fail}, {70, Act::Blocked}},
     1},
    {"OneAllowedFailureStillLetsTheFirstPass", 1, 10,
     {{0, Act::Fail}, {0, Act::Open}, {1, Act::Fail}, {1, Act::Blocked}, {10, Act::Blocked},
      {11, Act::Open}},
     1},
    {"BlockEndingInsideItsWindowBlocksAgainAtTheNextFailure", 3, 10,
     {{0, Act::Fail}, {1, Act::Fail}, {1, Act::Open}, {2, Act::Fail}, {2, Act::Blocked},
      {11, Act::Blocked}, {12, Act::Open}, {20, Act::Fail}, {20, Act::Blocked},
      {29, Act::Blocked}, {30, Act::Open}, {65, Act::Fail}, {65, Act::Open}, {66, Act::Fail},
      {66, Act::Open}, {67, Act::Fail}, {67, Act::Blocked}},
     3},
    {"WindowClosesAtSixtySeconds", 2, 10,
     {{0, Act::Fail}, {60, Act::Fail}, {60, Act::Open}, {119, Act::Fail}, {119, Act::Blocked}},
     1},
    {"GoodKnockStartsTheCountAgain", 5, 10,
     {{0, Act::Fail}, {1, Act::Fail}, {2, Act::Fail}, {3, Act::Fail}, {4, Act::Forget},
      {5, Act::Fail}, {6, Act::Fail}, {7, Act::Fail}, {8, Act::Fail}, {8, Act::Open},
      {9, Act::Fail}, {9, Act::Blocked}},
     1},
    {"ClockSetBackKeepsTheWindowOpen", 3, 10,
     {{100, Act::Fail}, {90, Act::Fail}, {95, Act::Fail}, {95, Act::Blocked}, {104, Act::Blocked},
      {105, Act::Open}},
     1},
    {"PruneTakesARecordOnceItsWindowIsOverSixHundredSecondsOld", 10, 300,
     {{0, Act::Fail}, {1, Act::Fail}, {2, Act::Fail}, {600, Act::Prune, 1}, {601, Act::Prune, 0},
      {602, Act::Fail}, {602, Act::Open}, {603, Act::Prune, 1}},
     0},
    {"PruneKeepsABlockedRecordUntilItsBlockHasEnded", 3, 3600,
     {{0, Act::Fail}, {1, Act::Fail}, {2, Act::Fail}, {601, Act::Prune, 1}, {3601, Act::Blocked},
      {3602, Act::Open}, {3602, Act::Prune, 1}, {3603, Act::Prune, 0}},
     1},
    {"PruneWaitsWhileTheClockIsBehindTheWindow", 10, 300,
     {{1000, Act::Fail}, {0, Act::Prune, 1}, {1600, Act::Prune, 1}, {1601, Act::Prune, 0}},
     0},
};

// Names each parameterised case by its timeline in gtest output.
void PrintTo(const Timeline& timeline, std::ostream* out) { *out << timeline.name; }

class FailureTimeline : public FailureLimiterTest,
                        public ::testing::WithParamInterface<Timeline> {};

TEST_P(FailureTimeline, FollowsTheSteps) {
  const Timeline& timeline = GetParam();
  UseLimits(timeline.maxFailPerMinute, timeline.failBlockSeconds);
  const char* address = "10.0.0.1";
  int blocks = 0;
  for (const Step& step : timeline.steps) {
    // A failed expectation reports the second of the step that went wrong.
    SCOPED_TRACE("second " + std::to_string(step.second));
    At(step.second);
    switch (step.act) {
      case Act::Fail:
        // A nonzero result is the block length, which only the failure that begins a block
        // returns.
        if (int32_t seconds = RecordFailure(address)) {
          EXPECT_EQ(timeline.failBlockSeconds, seconds);
          ++blocks;
        }
        break;
      case Act::Blocked: EXPECT_TRUE(IsBlocked(address)); break;
      case Act::Open: EXPECT_FALSE(IsBlocked(address)); break;
      case Act::Forget: ForgetFailures(address); break;
      case Act::Prune:
        PruneFailTable();
        EXPECT_EQ(step.recordsAfterPrune, FailRecordCount());
        break;
    }
  }
  EXPECT_EQ(timeline.blocks, blocks);
  // The limiter itself logs nothing on any timeline.
  EXPECT_TRUE(pane.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Limiter, FailureTimeline, ::testing::ValuesIn(kTimelines),
                         CaseName());

// ---- single behaviours ----

// The block line waits on the log file's lock, which any process can hold:
// the limiter leaves it to its caller, who writes it after letting go.
TEST_F(FailureLimiterTest, BlockIsReturnedAndNothingIsLoggedUnderTheLock) {
  LockWatchingLog log;
  UseLimits(2, 300);
  EXPECT_EQ(0, RecordFailure("10.0.0.1"));
  // Inside the window the second failure reaches the limit of two and returns the 300-second
  // block.
  EXPECT_EQ(300, RecordFailure("10.0.0.1"));
  EXPECT_TRUE(IsBlocked("10.0.0.1"));
  ForgetFailures("10.0.0.1");
  PruneFailTable();
  EXPECT_TRUE(log.Taken().empty());
  // None of these calls may leave accessLock held once it returns.
  EXPECT_FALSE(AccessLockHeld());
}

TEST_F(FailureLimiterTest, AddressesThatShareAPrefixHaveTheirOwnRecords) {
  UseLimits(2, 300);
  RecordFailure("10.0.0.1");
  RecordFailure("10.0.0.12");
  RecordFailure("10.0.0.1");
  EXPECT_TRUE(IsBlocked("10.0.0.1"));
  EXPECT_FALSE(IsBlocked("10.0.0.12"));
  // A trailing blank or a leading zero makes a different key, not the same address.
  EXPECT_FALSE(IsBlocked("10.0.0.1 "));
  EXPECT_FALSE(IsBlocked("010.0.0.1"));
  EXPECT_EQ(2u, FailRecordCount());
  ForgetFailures("10.0.0.12");
  // Forgetting an address that has no record changes nothing.
  ForgetFailures("10.0.0.123");
  EXPECT_EQ(1u, FailRecordCount());
  EXPECT_TRUE(IsBlocked("10.0.0.1"));
}

// The longest texts the worker counts are IPv6 networks of 24 characters;
// the table holds each whole, however it stores them.
TEST_F(FailureLimiterTest, LongestNetworkTextsHaveTheirOwnRecords) {
  UseLimits(2, 300);
  // Each text is 24 characters long and differs from the other in one character only; blocking one
  // must not block the other.
  RecordFailure("ffff:ffff:ffff:fffe::/64");
  RecordFailure("ffff:ffff:ffff:ffff::/64");
  RecordFailure("ffff:ffff:ffff:fffe::/64");
  EXPECT_TRUE(IsBlocked("ffff:ffff:ffff:fffe::/64"));
  EXPECT_FALSE(IsBlocked("ffff:ffff:ffff:ffff::/64"));
  EXPECT_FALSE(IsBlocked("ffff:ffff:ffff:fffe::"));
  // Shorter texts that begin like the blocked one, with or without the slash, do not match it.
  EXPECT_FALSE(IsBlocked("ffff:ffff:ffff:fffe::/6"));
  EXPECT_EQ(2u, FailRecordCount());
}

TEST_F(FailureLimiterTest, UnknownAddressIsNotBlockedAndForgettingItChangesNothing) {
  EXPECT_FALSE(IsBlocked("192.168.1.20"));
  ForgetFailures("192.168.1.20");
  // Pruning an empty table leaves it empty and logs nothing.
  PruneFailTable();
  EXPECT_EQ(0u, FailRecordCount());
  EXPECT_TRUE(pane.Messages().empty());
}

TEST_F(FailureLimiterTest, BlockNearTheEndOfTimeDoesNotWrapIntoThePast) {
  UseLimits(1, 86400);
  // INT32_MAX - 100 plus an 86400-second block goes past INT32_MAX; the block must still lie
  // ahead, and prune must keep the record.
  clock.Set(INT32_MAX - 100);
  RecordFailure("10.0.0.1");
  RecordFailure("10.0.0.1");
  EXPECT_TRUE(IsBlocked("10.0.0.1"));
  PruneFailTable();
  EXPECT_EQ(1u, FailRecordCount());
}

// ---- a full table ----

// Makes the table's bound small for the life of the object.
class FailRecordLimit {
 public:
  // Saves the bound in force and sets the smaller one; the destructor restores it, so the bound
  // lasts exactly as long as the object.
  explicit FailRecordLimit(size_t limit) : saved_(seams.maxFailRecords) {
    seams.maxFailRecords = limit;
  }
  ~FailRecordLimit() { seams.maxFailRecords = saved_; }

 private:
  size_t saved_;
};

bool HasRecord(const char* address) {
  // FailTable is looked up only while holding accessLock.
  std::lock_guard<std::mutex> hold(AccessLock());
  return FailTable.Find(address) != nullptr;
}

struct FullTableCase {
  const char* name;
  // Each step: the second, then "fail A", "forget A" or "prune".
  std::vector<std::pair<int32_t, std::string>> steps;
  // Addresses that must still have a record at the end, and addresses that must not.
  std::vector<std::string> kept;
  std::vector<std::string> gone;
};

// The table holds four records; "fail" steps that meet a full table with a
// new address show which record makes room.
const FullTableCase kFullTableCases[] = {
    {"NewAddressReplacesTheFirstWindowOpened",
     {{0, "fail a"}, {1, "fail b"}, {2, "fail c"}, {3, "fail d"}, {4, "fail e"}},
     {"b", "c", "d", "e"}, {"a"}},
    {"FailureInsideAnOpenWindowKeepsItsPlace",
     {{0, "fail a"}, {1, "fail b"}, {2, "fail c"}, {3, "fail d"}, {5, "fail a"}, {6, "fail e"}},
     {"b", "c", "d", "e"}, {"a"}},
    {"NewWindowMovesTheRecordLast",
     {{0, "fail a"}, {1, "fail b"}, {2, "fail c"}, {3, "fail d"}, {61, "fail a"}, {62, "fail e"},
      {63, "fail f"}},
     {"a", "d", "e", "f"}, {"b", "c"}},
    {"BlockedRecordIsReplacedLikeAnyOther",
     {{0, "fail a"}, {1, "fail a"}, {2, "fail b"}, {3, "fail c"}, {4, "fail d"}, {5, "fail e"}},
     {"b", "c", "d", "e"}, {"a"}},
    {"ForgottenRecordLeavesRoom",
     {{0, "fail a"}, {1, "fail b"}, {2, "fail c"}, {3, "fail d"}, {4, "forget b"}, {5, "fail e"},
      {6, "fail f"}},
     {"c", "d", "e", "f"}, {"a", "b"}},
    {"PrunedRecordsLeaveRoom",
     {{0, "fail a"}, {1, "fail b"}, {400, "fail c"}, {401, "fail d"}, {602, "prune"},
      {603, "fail e"}, {604, "fail f"}},
     {"c", "d", "e", "f"}, {"a", "b"}},
    {"KnownAddressNeverMakesRoom",
     {{0, "fail a"}, {1, "fail b"}, {2, "fail c"}, {3, "fail d"}, {70, "fail d"}, {71, "fail c"},
      {72, "fail b"}},
     {"a", "b", "c", "d"}, {}},
};

void PrintTo(const FullTableCase& c, std::ostream* out) { *out << c.name; }

class FullTable : public FailureLimiterTest, public ::testing::WithParamInterface<FullTableCase> {
 protected:
  // As a fixture member, the bound of four holds for every case; it is built after the base
  // constructor has emptied the table.
  FailRecordLimit limit_{4};
};

TEST_P(FullTable, ReplacesTheRecordWhoseWindowOpenedFirst) {
  const FullTableCase& c = GetParam();
  // A second failure inside a window blocks for 30 seconds, as for a in
  // BlockedRecordIsReplacedLikeAnyOther. In NewWindowMovesTheRecordLast, a fails again 61 seconds
  // after its window opened, so it opens a new window and becomes the last to go. e then replaces
  // b, opened at 1, and f replaces c.
  UseLimits(2, 30);
  for (const auto& step : c.steps) {
    At(step.first);
    const std::string& act = step.second;
    // The address is the text after the five-character "fail " prefix; "forget " is seven
    // characters.
    if (act.compare(0, 5, "fail ") == 0) RecordFailure(act.c_str() + 5);
    if (act.compare(0, 7, "forget ") == 0) ForgetFailures(act.c_str() + 7);
    if (act == "prune") PruneFailTable();
    // After every step, whatever it is, the table holds no more records than its bound.
    EXPECT_LE(FailRecordCount(), 4u) << act << " at second " << step.first;
  }
  for (const std::string& address : c.kept) EXPECT_TRUE(HasRecord(address.c_str())) << address;
  for (const std::string& address : c.gone) EXPECT_FALSE(HasRecord(address.c_str())) << address;
}

INSTANTIATE_TEST_SUITE_P(Limiter, FullTable, ::testing::ValuesIn(kFullTableCases),
                         CaseName());

// After a flood has been pruned away the table moves its records together;
// the order of their windows must survive that, or a later full table would
// give up the wrong record.
TEST_F(FailureLimiterTest, CompactedTableKeepsTheOrderOfWindows) {
  // h0 to h9 open windows at 0, a flood of 1100 addresses fails at 1, and at 61 the h addresses
  // open new windows in the order h9 to h0. At 602 the flood, 601 seconds old, is pruned, while
  // the h windows, 541 seconds old, stay. 1990 new addresses then fill the 2000 places, and one
  // more must replace h9, whose window opened first among those left.
  FailRecordLimit limit(2000);
  UseLimits(10, 30);
  auto name = [](const char* prefix, int i) { return prefix + std::to_string(i); };
  for (int i = 0; i < 10; ++i) RecordFailure(name("h", i).c_str());
  At(1);
  for (int i = 0; i < 1100; ++i) RecordFailure(name("f", i).c_str());
  At(61);
  for (int i = 9; i >= 0; --i) RecordFailure(name("h", i).c_str());  // new windows, h9 first
  At(602);
  PruneFailTable();  // the flood goes; ten records are left in 1110 places
  ASSERT_EQ(10u, FailRecordCount());
  for (int i = 0; i < 1990; ++i) RecordFailure(name("n", i).c_str());
  ASSERT_EQ(2000u, FailRecordCount());
  RecordFailure("one-more");
  EXPECT_FALSE(HasRecord("h9"));
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(HasRecord(name("h", i).c_str())) << i;
}

// ---- the table against a plain list that follows the rules literally ----

// A list scanned from the first record, exactly as the rules are written;
// when it holds limit records, a new address takes the place of the record
// whose window opened first (the lowest opening number).
struct ListLimiter {
  std::vector<FailRecord> records;
  std::vector<uint64_t> opened;  // beside records: when each window opened
  // Each new window takes the next number, so no two records share one and min_element picks a
  // single record.
  uint64_t openings = 0;
  // SIZE_MAX leaves the list unbounded unless a workload sets a limit.
  size_t limit = SIZE_MAX;
  // Counts the failures that began a block; these are compared with the table's nonzero results.
  int blockLines = 0;

  FailRecord* Find(const std::string& ip) {
    for (auto& r : records)
      if (r.ip == ip) return &r;
    return nullptr;
  }
  bool IsBlocked(const std::string& ip, TimeValue now) {
    FailRecord* r = Find(ip);
    // Blocked while now is before blockedUntil; at blockedUntil itself the address is open again.
    return r && now < r->blockedUntil;
  }
  void Fail(const std::string& ip, TimeValue now, int32_t maxFail, int32_t blockSeconds) {
    FailRecord* r = Find(ip);
    if (!r) {
      if (records.size() >= limit)
        Erase(static_cast<size_t>(std::min_element(opened.begin(), opened.end()) - opened.begin()));
      // A new record starts a window at now with one failure and no block, so even maxFail 1 lets
      // the first failure pass.
      records.push_back({ip, now, 1, 0});
      opened.push_back(openings++);
    } else if (int64_t{now} - r->windowStart < 60) {
      // The difference is taken in int64_t, and a clock set back gives a negative difference that
      // still counts as inside the window. With maxFail 3, the third failure in the window blocks
      // until now plus blockSeconds, and each later failure in that window sets the block again.
      if (++r->failCount >= maxFail) {
        r->blockedUntil = now + blockSeconds;
        blockLines++;
      }
    } else {
      *r = {ip, now, 1, 0};
      // A restarted window takes a new opening number, which moves the record last in the order of
      // replacement while its place in records stays the same.
      opened[static_cast<size_t>(r - records.data())] = openings++;
    }
  }
  void Erase(size_t i) {
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
    opened.erase(opened.begin() + static_cast<std::ptrdiff_t>(i));
  }
  void Forget(const std::string& ip) {
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].ip == ip) {
        Erase(i);
        return;
      }
  }
  void Prune(TimeValue now) {
    for (size_t i = 0; i < records.size();) {
      // A record goes only when its window is more than 600 seconds old and its block ended before
      // now: a window opened at 0 goes at 601, not at 600.
      if (int64_t{now} - records[i].windowStart > 600 && records[i].blockedUntil < now)
        Erase(i);
      else
        ++i;
    }
  }
};

struct Workload {
  const char* name;
  int addresses;
  int32_t maxFailPerMinute;
  int32_t failBlockSeconds;
  unsigned seed;
  // Unless a workload sets one, the bound is the program's own kMaxFailRecords.
  size_t limit = kMaxFailRecords;
};

void PrintTo(const Workload& workload, std::ostream* out) { *out << workload.name; }

class FailTableAgainstList : public FailureLimiterTest,
                             public ::testing::WithParamInterface<Workload> {};

// Random failures, forgets and prunes while the clock jumps forwards and now
// and then back; after every step the table must answer as the list does.
// A flood of addresses pruned away in one go makes the table compact itself;
// with a bound below the flood, every new address replaces another record.
TEST_P(FailTableAgainstList, AnswersLikeTheList) {
  const Workload& w = GetParam();
  FailRecordLimit bound(w.limit);
  UseLimits(w.maxFailPerMinute, w.failBlockSeconds);
  std::vector<std::string> pool;
  // Builds 10.a.b.c from the index, so index 300 gives 10.0.1.44.
  for (int i = 0; i < w.addresses; ++i)
    pool.push_back("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                   std::to_string(i % 256));
  std::mt19937 random(w.seed);
  ListLimiter list;
  list.limit = w.limit;
  TimeValue now = kStart;
  int blocks = 0;  // failures that began a block
  // Seconds the clock moves at a prune step: mostly small, some past the 60-second window or the
  // 600-second prune age, and two that set the clock back.
  const int32_t jumps[] = {0, 0, 0, 1, 1, 2, 7, 30, 61, 250, 601, -3, -40};

  // An ASSERT inside the lambda ends only the lambda, so the test itself goes on after a mismatch.
  auto check = [&](int round) {
    ASSERT_EQ(list.records.size(), FailRecordCount()) << "round " << round;
  };
  for (int round = 0; round < 4; ++round) {
    for (const auto& ip : pool) {  // flood: every address fails once
      if (RecordFailure(ip.c_str()) != 0) ++blocks;
      list.Fail(ip, now, w.maxFailPerMinute, w.failBlockSeconds);
    }
    check(round);
    for (int step = 0; step < 6000; ++step) {
      // One step in four picks from the whole pool; the others pick from its first 40 addresses,
      // which therefore fail often enough to be blocked.
      const std::string& ip = pool[random() % (random() % 4 == 0 ? pool.size() : 40)];
      // Half the steps are failures, two in ten ask whether an address is blocked, one in ten
      // forgets, and two in ten move the clock and prune.
      switch (random() % 10) {
        case 0: case 1: case 2: case 3: case 4:
          if (RecordFailure(ip.c_str()) != 0) ++blocks;
          list.Fail(ip, now, w.maxFailPerMinute, w.failBlockSeconds);
          break;
        case 5: case 6:
          ASSERT_EQ(list.IsBlocked(ip, now), IsBlocked(ip.c_str())) << ip << " step " << step;
          break;
        case 7:
          ForgetFailures(ip.c_str());
          list.Forget(ip);
          break;
        default:
          now += jumps[random() % (sizeof jumps / sizeof jumps[0])];
          clock.Set(now);
          PruneFailTable();
          list.Prune(now);
          ASSERT_EQ(list.records.size(), FailRecordCount()) << "step " << step;
          break;
      }
    }
    now += 700 + w.failBlockSeconds;  // everything due: the table empties
    clock.Set(now);
    PruneFailTable();
    list.Prune(now);
    check(round);
  }
  // After the last round, every address in the pool still gets the same answer from both.
  for (const auto& ip : pool) ASSERT_EQ(list.IsBlocked(ip, now), IsBlocked(ip.c_str())) << ip;
  // The table began exactly as many blocks as the list did.
  EXPECT_EQ(list.blockLines, blocks);
}

// The last two bounds lie below their pool sizes, so every flood forces replacements chosen by the
// order of windows.
const Workload kWorkloads[] = {
    {"FewAddressesQuickBlocks", 60, 2, 10, 1},
    {"ManyAddressesLongBlocks", 3000, 3, 700, 2},
    {"OneFailureBlocks", 1500, 1, 120, 3},
    {"FullTableReplacesTheFirstWindowOpened", 3000, 3, 700, 4, 1200},
    {"TinyTableUnderAFlood", 2000, 2, 60, 5, 25},
};

INSTANTIATE_TEST_SUITE_P(Limiter, FailTableAgainstList, ::testing::ValuesIn(kWorkloads),
                         CaseName());

}  // namespace
