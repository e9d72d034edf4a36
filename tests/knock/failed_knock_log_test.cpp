/*
 * Checks how failed and blocked knocks are logged with at most a hundred single lines a second
 * under a fake clock. LogFailedKnock and LogFailBlocked write lines until that second's allotment
 * is used up. After that they only count what they hold back. SumUpFailedKnocks writes one summary
 * of the held-back failures and distinct senders once the clock has left that second, and
 * SumUpFailedKnocksNow writes it at once. The log state is global, so each fixture resets it, and
 * the table test turns each step's new messages into a short shape to compare.
 */
#include "failed_knock_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Base time of every case: a step's second is an offset from it, and the clock may be set back.
constexpr TimeValue kStart = 1750000000;

// Expected summary text, e.g. Summary(150, 10) for the 150 held-back failures of 250 spread over
// 10 senders.
std::string Summary(int failures, int senders) {
  return "AUTH FAIL: " + std::to_string(failures) + " more failed knocks from " +
         std::to_string(senders) + " senders were not logged one by one.";
}

// A distinct 10.x.y.z text for each index below 2^24, e.g. i = 70000 gives 10.1.17.112.
std::string Sender(int i) {
  return "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
         std::to_string(i % 256);
}

enum class Call { Fail, Block, SumUp, SumUpNow };

struct Step {
  int32_t second;
  Call call;
  int failures = 0;  // Fail, Block: failure or block k comes from sender k % senders
  int senders = 1;
};

struct CapCase {
  const char* name;
  std::vector<Step> steps;
  // What the log shows: a run of single failed-knock lines as "N lines",
  // other lines as they are, and "|" where a step ended.
  std::vector<std::string> shape;
};

// Worked cases: in ClockSetBackIsANewSecond, 120 failures at second 5 write 100 lines and hold 20,
// and a failure at second 4 counts as a new second, so Summary(20, 1) is written before its line.
// In BlockLinesShareTheHundred, 90 failures leave room for 10 of the 20 block lines, and the other
// 10 go into the block summary.
const CapCase kCapCases[] = {
    {"HundredInOneSecondAreAllWritten",
     {{0, Call::Fail, 100, 100}, {1, Call::SumUp}},
     {"100 lines", "|", "|"}},
    {"PastAHundredWaitForTheEndOfTheSecond",
     {{0, Call::Fail, 101, 1}, {0, Call::SumUp}, {1, Call::SumUp}, {2, Call::SumUp}},
     {"100 lines", "|", "|", Summary(1, 1), "|", "|"}},
    {"EachSenderIsCountedOnce",
     {{0, Call::Fail, 250, 10}, {1, Call::SumUp}},
     {"100 lines", "|", Summary(150, 10), "|"}},
    {"EachSecondHasItsOwnHundredAndTheSummaryComesFirst",
     {{0, Call::Fail, 150, 3}, {1, Call::Fail, 150, 3}, {2, Call::SumUp}},
     {"100 lines", "|", Summary(50, 3), "100 lines", "|", Summary(50, 3), "|"}},
    {"ClockSetBackIsANewSecond",
     {{5, Call::Fail, 120, 1}, {4, Call::Fail, 1, 1}},
     {"100 lines", "|", Summary(20, 1), "1 lines", "|"}},
    {"EndOfRunSumsUpAtOnce",
     {{0, Call::Fail, 105, 5}, {0, Call::SumUpNow}, {1, Call::SumUp}},
     {"100 lines", "|", Summary(5, 5), "|", "|"}},
    {"LargeFloodCountsEverySender",
     {{0, Call::Fail, 300100, 200000}, {1, Call::Fail, 103, 2}, {2, Call::SumUp}},
     {"100 lines", "|", Summary(300000, 200000), "100 lines", "|", Summary(3, 2), "|"}},
    {"BlockLinesShareTheHundred",
     {{0, Call::Fail, 90, 90}, {0, Call::Block, 20, 20}, {1, Call::SumUp}},
     {"90 lines", "|", "10 lines", "|",
      "Fail blocked: 10 senders were blocked and not logged one by one.", "|"}},
    {"HeldBackBlocksJoinTheSummary",
     {{0, Call::Fail, 105, 105}, {0, Call::Block, 3, 3}, {1, Call::SumUp}},
     {"100 lines", "|", "|",
      Summary(5, 5) + " 3 senders were blocked and not logged one by one.", "|"}},
};

// Lets gtest print a case by its name alone rather than by its step and shape vectors.
void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }

class FailedKnockLogTest : public ::testing::Test {
 protected:
  // Reset on both ends because the failed-knock log state outlives a fixture and would carry
  // counts into the next test.
  FailedKnockLogTest() { ResetFailedKnockLog(); }
  ~FailedKnockLogTest() override { ResetFailedKnockLog(); }

  DataFilesInTemp files_;
  FakeClock clock_{kStart};
  LogCapture log_;
};

class FailedKnockCap : public FailedKnockLogTest, public ::testing::WithParamInterface<CapCase> {};

// Block lines of these tests end in ", seconds=300", which tells them from a block summary with
// the same prefix. Failure lines are single unless they carry the summary phrase.
bool IsSingleLine(const std::string& message) {
  if (message.compare(0, 14, "Fail blocked: ") == 0)
    return message.find(", seconds=300") != std::string::npos;
  return message.compare(0, 11, "AUTH FAIL: ") == 0 &&
         message.find(" more failed knocks from ") == std::string::npos;
}

// The messages from the index on: each run of single failed-knock lines as
// "N lines", every other message as it stands.
void AppendShape(const std::vector<std::string>& messages, size_t from,
                 std::vector<std::string>* shape) {
  int run = 0;
  for (size_t i = from; i < messages.size(); ++i) {
    if (IsSingleLine(messages[i])) {
      ++run;
      continue;
    }
    // A summary or other line ends the current run, so runs on either side of it stay apart in the
    // shape.
    if (run > 0) shape->push_back(std::to_string(run) + " lines");
    run = 0;
    shape->push_back(messages[i]);
  }
  if (run > 0) shape->push_back(std::to_string(run) + " lines");
}

// The shape holds what each step wrote, each step's part ended by "|".
TEST_P(FailedKnockCap, WritesAtMostAHundredLinesASecond) {
  std::vector<std::string> shape;
  // Count of messages already shaped, so each step adds only the messages its own calls wrote.
  size_t seen = 0;
  for (const Step& step : GetParam().steps) {
    clock_.Set(kStart + step.second);
    if (step.call == Call::Fail) {
      // k % senders cycles through the senders, so each of them appears whenever failures >=
      // senders.
      for (int k = 0; k < step.failures; ++k) LogFailedKnock(Sender(k % step.senders).c_str(), nullptr);
    } else if (step.call == Call::Block) {
      for (int k = 0; k < step.failures; ++k) LogFailBlocked(Sender(k % step.senders).c_str(), 300);
    } else if (step.call == Call::SumUp) {
      SumUpFailedKnocks();
    } else {
      SumUpFailedKnocksNow();
    }
    std::vector<std::string> messages = log_.Messages();
    AppendShape(messages, seen, &shape);
    shape.push_back("|");
    // Messages() is read again after each step, so seen must follow the full log size, not the
    // shape size.
    seen = messages.size();
  }
  EXPECT_EQ(GetParam().shape, shape);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedKnockCap, ::testing::ValuesIn(kCapCases), CaseName());

TEST_F(FailedKnockLogTest, DetailFollowsTheSenderInBrackets) {
  LogFailedKnock("192.168.1.20", nullptr);
  // An empty detail, like a null one, adds no brackets.
  LogFailedKnock("192.168.1.20", "");
  LogFailedKnock("192.168.1.20", "plain knock refused");
  LogFailedKnock("192.168.1.20", "signed knock: stale");
  EXPECT_EQ((std::vector<std::string>{"AUTH FAIL: 192.168.1.20", "AUTH FAIL: 192.168.1.20",
                                      "AUTH FAIL: 192.168.1.20 (plain knock refused)",
                                      "AUTH FAIL: 192.168.1.20 (signed knock: stale)"}),
            log_.Messages());
}

// Senders are told apart as the failure table tells them: by their exact text.
TEST_F(FailedKnockLogTest, SendersAreToldApartByTheirExactText) {
  // Uses up this second's single lines, so every knock below is held back and counted.
  for (int k = 0; k < kFailedKnockLinesPerSecond; ++k) LogFailedKnock("10.9.9.9", nullptr);
  for (const char* sender : {"10.0.0.1", "10.0.0.12", "010.0.0.1", "10.0.0.1", "0.0.0.0",
                             "255.255.255.255", "256.0.0.1", "10.0.0", "10.0.0.1.", "", "0.0.0.0"})
    LogFailedKnock(sender, "detail does not matter");
  clock_.Advance(1);
  SumUpFailedKnocks();
  EXPECT_EQ(Summary(11, 9), log_.Messages().back());
}

TEST_F(FailedKnockLogTest, NothingHeldBackWritesNoSummary) {
  // Written as a single line, so nothing is held back and neither sum-up call may add a line.
  LogFailedKnock("10.0.0.1", nullptr);
  clock_.Advance(1);
  SumUpFailedKnocks();
  SumUpFailedKnocksNow();
  EXPECT_EQ(std::vector<std::string>{"AUTH FAIL: 10.0.0.1"}, log_.Messages());
}

}  // namespace
