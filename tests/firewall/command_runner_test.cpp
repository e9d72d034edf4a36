#include "command_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "command_capture.h"
#include "firewall_standin_client.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Lines;

// Bytes that differ from place to place, so that a cut at the wrong place or
// a lost chunk shows.
std::string Pattern(size_t size) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = kDigits[(i ^ (i >> 5) ^ (i >> 11)) % 36];
  return text;
}

class CommandRunnerTest : public ::testing::Test {
 protected:
  DataFilesInTemp files;
  FirewallStandin standin;
  LogCapture log;
};

struct OutputCase {
  const char* name;
  uint32_t exitCode;
  std::string out;
  std::string err;
  int result;
  Lines logAfterCommand;  // what follows "CMD: %s"
};

class CommandRunnerOutputTest : public CommandRunnerTest,
                                public ::testing::WithParamInterface<OutputCase> {};

TEST_P(CommandRunnerOutputTest, ReturnsTheExitCodeAndLogsOnlyFailures) {
  const OutputCase& c = GetParam();
  const std::string command = std::string("netsh advfirewall show case=") + c.name;
  standin.Script(command, c.exitCode, c.out, c.err);

  EXPECT_EQ(c.result, RunCommand(command.c_str()));

  Lines expected = {"CMD: " + command};
  expected.insert(expected.end(), c.logAfterCommand.begin(), c.logAfterCommand.end());
  EXPECT_EQ(expected, log.Messages());
  EXPECT_EQ(Lines{command}, standin.Journal());
}

const char kEmpty[] = "CMD returned non-zero, but stdout/stderr was empty.";
// LogEvent keeps 2047 characters of a message, 19 of them this head.
const char kOutputHead[] = "CMD error output:\r\n";
const size_t kLoggedOutput = 2047 - 19;

const OutputCase kOutputCases[] = {
    {"SuccessWithOutput", 0, "Ok.\r\n\r\n", "", 0, {}},
    {"SuccessWithErrorOutput", 0, "", "warning\r\n", 0, {}},
    {"FailureWithoutOutput", 1, "", "", 1, {"CMD exit code: 1", kEmpty}},
    {"FailureOnStandardErrorOnly",
     1,
     "",
     "only here\r\n",
     1,
     {"CMD exit code: 1", std::string(kOutputHead) + "only here\r\n"}},
    {"BothStreamsInWriteOrder",
     5,
     "first\r\n",
     "second\r\n",
     5,
     {"CMD exit code: 5", std::string(kOutputHead) + "first\r\nsecond\r\n"}},
    {"ZeroByteEndsTheLoggedOutput",
     2,
     std::string("before\0after", 12),
     "",
     2,
     {"CMD exit code: 2", std::string(kOutputHead) + "before"}},
    {"FortyThousandBytes",
     1,
     Pattern(40000),
     "",
     1,
     {"CMD exit code: 1", kOutputHead + Pattern(kLoggedOutput)}},
    // More than a pipe holds: the child finishes only if the runner reads on.
    {"MoreThanThePipeHolds",
     3,
     Pattern(300000),
     "",
     3,
     {"CMD exit code: 3", kOutputHead + Pattern(kLoggedOutput)}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommandRunnerOutputTest, ::testing::ValuesIn(kOutputCases),
                         CaseName());

TEST_F(CommandRunnerTest, ChildGetsTheCommandLineAsWritten) {
  const std::string command =
      "netsh advfirewall firewall add rule name=\"Daderi_ALLOW_TCP_10_0_0_7\" dir=in "
      "action=allow protocol=TCP remoteip=10.0.0.7 profile=any enable=yes";
  EXPECT_EQ(0, RunCommand(command.c_str()));
  EXPECT_EQ(Lines{command}, standin.Journal());
  EXPECT_EQ(Lines{"CMD: " + command}, log.Messages());
}

// A listing far longer than the log's capture comes back whole, both
// streams in the order written, and a successful command logs none of it.
TEST_F(CommandRunnerTest, OutputIsHandedBackWholeAndNotLogged) {
  const std::string command = "powershell.exe -Command list";
  const std::string out = Pattern(100000);
  standin.Script(command, 0, out, "tail");
  std::string handed = "left over";
  EXPECT_EQ(0, RunCommandForOutput(command.c_str(), &handed));
  EXPECT_EQ(out + "tail", handed);
  EXPECT_EQ(Lines{"CMD: " + command}, log.Messages());
}

TEST_F(CommandRunnerTest, OutputOfAFailedCommandIsHandedBackAndLoggedAsBefore) {
  const std::string command = "powershell.exe -Command list";
  standin.Script(command, 3, "", "denied\r\n");
  std::string handed;
  EXPECT_EQ(3, RunCommandForOutput(command.c_str(), &handed));
  EXPECT_EQ("denied\r\n", handed);
  EXPECT_EQ((Lines{"CMD: " + command, "CMD exit code: 3", "CMD error output:\r\ndenied\r\n"}),
            log.Messages());
  EXPECT_EQ(-1, RunCommandForOutput("daderi-no-such-tool --now", &handed));
  EXPECT_EQ("", handed);
}

TEST_F(CommandRunnerTest, OverlongCommandLineIsCutForTheChildAndTheLog) {
  const std::string command = "netsh advfirewall show x=" + Pattern(5000);
  standin.Script("netsh advfirewall show", 0);
  EXPECT_EQ(0, RunCommand(command.c_str()));
  EXPECT_EQ(Lines{command.substr(0, 4094)}, standin.Journal());
  EXPECT_EQ(Lines{"CMD: " + command.substr(0, 2042)}, log.Messages());
}

TEST_F(CommandRunnerTest, ToolThatDoesNotExistGivesMinusOne) {
  const char command[] = "daderi-no-such-tool --now";
  EXPECT_EQ(-1, RunCommand(command));
  // Both platforms report a missing program as error 2.
  EXPECT_EQ((Lines{"CMD: daderi-no-such-tool --now", "CreateProcess failed, error=2"}),
            log.Messages());
}

// The count is the progress of a row of commands (a service's start waits on
// it): a command that ran, one that failed and one that could not even start
// each count once.
TEST_F(CommandRunnerTest, EveryCommandCountsAsFinishedWhateverItsEnd) {
  standin.Script("fails", 7);
  for (const char* command : {"netsh advfirewall show works", "netsh advfirewall show fails",
                              "daderi-no-such-tool --now"}) {
    uint64_t before = FinishedCommandCount();
    RunCommand(command);
    EXPECT_EQ(before + 1, FinishedCommandCount()) << command;
  }
}

// The window's thread and the knock worker run commands at the same time.
TEST_F(CommandRunnerTest, TwoThreadsRunCommandsAtOnce) {
  const int kPerThread = 4;
  standin.Script("works", 0);
  standin.Script("fails", 7, "", "from a failing child\r\n");
  auto run = [](const char* tag, std::vector<int>* results) {
    for (int i = 0; i < kPerThread; ++i) {
      std::string command = std::string("netsh advfirewall show ") + tag + std::to_string(i);
      results->push_back(RunCommand(command.c_str()));
    }
  };
  std::vector<int> good, bad;
  std::thread other(run, "fails", &bad);
  run("works", &good);
  other.join();

  EXPECT_EQ(std::vector<int>(kPerThread, 0), good);
  EXPECT_EQ(std::vector<int>(kPerThread, 7), bad);
  EXPECT_EQ(static_cast<size_t>(2 * kPerThread), standin.Journal().size());
  int failureOutputs = 0;
  for (const auto& message : log.Messages())
    if (message == std::string(kOutputHead) + "from a failing child\r\n") ++failureOutputs;
  EXPECT_EQ(kPerThread, failureOutputs);
}

// A tool that never ends would block its thread for good: once its time is
// up it is ended, and the command counts as failed.
TEST_F(CommandRunnerTest, ToolStillRunningWhenItsTimeIsUpIsEnded) {
  CommandTimeLimit limit(1);
  const char command[] = "netsh advfirewall show never-ends";
  standin.Script(command, 0);
  standin.Hold("never-ends");
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(-1, RunCommand(command));
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begin);
  standin.Release();

  EXPECT_GE(waited.count(), 1000);
  EXPECT_LT(waited.count(), 15000);
  EXPECT_EQ((Lines{std::string("CMD: ") + command, "CMD timed out after 1 s, process ended."}),
            log.Messages());
  // The ended tool is gone: released, it carries nothing out.
  standin.Script("netsh advfirewall show next", 0);
  EXPECT_EQ(0, RunCommand("netsh advfirewall show next"));
  EXPECT_EQ(Lines{"netsh advfirewall show next"}, standin.Journal());
}

TEST(CommandCapture, KeepsTheFirst32767BytesAndDropsTheRest) {
  CommandCapture capture;
  ClearCapture(&capture);
  const std::string output = Pattern(40000);
  for (size_t at = 0; at < output.size(); at += 1023) {
    size_t size = std::min<size_t>(1023, output.size() - at);
    AppendToCapture(&capture, output.data() + at, static_cast<uint32_t>(size));
  }
  EXPECT_EQ(32767u, capture.count);
  EXPECT_EQ(output.substr(0, 32767), std::string(capture.bytes, capture.count));
  EXPECT_EQ('\0', capture.bytes[32767]);
}

}  // namespace
