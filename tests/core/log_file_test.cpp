#include "log_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.h"
#include "event_log.h"
#include "test_support.h"

namespace {

constexpr TimeValue kNow = 1751358600;

// The log and its three rolled files, newest first.
const char* const kFileNames[] = {"Daderi.log", "Daderi.log.1", "Daderi.log.2", "Daderi.log.3"};

class LogFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_.File(name); }
  std::string Log() const { return Path("Daderi.log"); }
  // "[stamp] Log continued from Daderi.log.1" with CR LF, as a roll writes it.
  std::string ContinuedLine() const {
    char stamp[64];
    FormatLocalTimestamp(kNow, stamp, sizeof stamp);
    return std::string("[") + stamp + "] " + kLogContinuedMessage + "\r\n";
  }
  void Append(const std::string& line, int64_t maxBytes) {
    AppendLogLine(Log().c_str(), line.data(), line.size(), maxBytes);
  }

  ScopedTempDir dir_;
  FakeClock clock_{kNow};
};

// ---- one line against the files already there ----

struct RollCase {
  const char* name;
  std::vector<std::string> before;  // log, .1, .2, .3; "-" for an absent file
  int64_t maxBytes;
  std::vector<std::string> after;   // "+" stands for the continuation line
};

const std::string kLine = "[x] new\r\n";  // 9 bytes

const RollCase kRollCases[] = {
    {"FitsExactlyStays", {"0123456789", "-", "-", "-"}, 19, {"0123456789" + kLine, "-", "-", "-"}},
    {"OneByteOverRolls", {"0123456789", "-", "-", "-"}, 18, {"+" + kLine, "0123456789", "-", "-"}},
    {"EveryFileShiftsUpAndTheOldestGoes", {"log", "one", "two", "three"}, 5,
     {"+" + kLine, "log", "one", "two"}},
    {"AGapIsNotClosedUp", {"log", "-", "two", "-"}, 5, {"+" + kLine, "log", "-", "two"}},
    {"ZeroNeverRolls", {std::string(100000, 'a'), "-", "-", "-"}, 0,
     {std::string(100000, 'a') + kLine, "-", "-", "-"}},
    {"NoLogYetIsCreated", {"-", "-", "-", "-"}, 5, {kLine, "-", "-", "-"}},
    // A line longer than the limit goes to an empty log as it is: rolling an
    // empty log would only push the kept files out.
    {"EmptyLogTakesALineLongerThanTheLimit", {"", "one", "-", "-"}, 5, {kLine, "one", "-", "-"}},
};

class RollTest : public LogFileTest, public ::testing::WithParamInterface<RollCase> {};

TEST_P(RollTest, FilesAfterOneLine) {
  const RollCase& c = GetParam();
  for (size_t i = 0; i < c.before.size(); ++i)
    if (c.before[i] != "-") WriteFileBytes(Path(kFileNames[i]), c.before[i]);
  Append(kLine, c.maxBytes);
  for (size_t i = 0; i < c.after.size(); ++i) {
    SCOPED_TRACE(kFileNames[i]);
    std::string want = c.after[i];
    if (want == "-") {
      EXPECT_FALSE(FileExists(Path(kFileNames[i])));
      continue;
    }
    if (!want.empty() && want[0] == '+') want = ContinuedLine() + want.substr(1);
    EXPECT_EQ(want, ReadFileBytes(Path(kFileNames[i])));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RollTest, ::testing::ValuesIn(kRollCases), CaseName());

// ---- a log that others keep from us ----

// Any process that can open the lock file can hold the lock; a writer must not
// wait for it for ever, and its line must still reach the log.
TEST_F(LogFileTest, LineIsWrittenAfterTheWaitWhenTheLockIsNeverFree) {
  LogFileLock holder(Log().c_str());
  ASSERT_TRUE(holder.held());
  Append("[held] line 0\r\n", 1024);
  EXPECT_EQ("[held] line 0\r\n", ReadFileBytes(Log()));
}

// A log that cannot be opened for a while (here a folder in its place, as
// another process holding it open without sharing would refuse us) loses no
// line: the kept ones go first, in order, with the next line that can go.
TEST_F(LogFileTest, LinesThatCouldNotBeWrittenComeFirstWithTheNextOne) {
  std::filesystem::create_directory(Log());
  Append("[kept] line 0\r\n", 0);
  Append("[kept] line 1\r\n", 0);
  std::filesystem::remove(Log());
  Append("[kept] line 2\r\n", 0);
  EXPECT_EQ("[kept] line 0\r\n[kept] line 1\r\n[kept] line 2\r\n", ReadFileBytes(Log()));
}

// ---- several writers at once ----

bool IsContinuedLine(const std::string& line) {
  std::string tail = std::string("] ") + kLogContinuedMessage;
  return !line.empty() && line[0] == '[' && line.size() > tail.size() &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads the log and its rolled files, oldest first, and checks every line:
// the continuation line (of any stamp: each writer stamps with its own clock)
// opens each file but the oldest and stands nowhere else, no file is over the
// limit, and every other line is "[tag] line N", whole. Returns how often
// each tag's line N was found.
std::map<std::string, std::vector<int>> ReadBack(const ScopedTempDir& dir, int64_t maxBytes,
                                                 int linesPerWriter) {
  std::map<std::string, std::vector<int>> seen;
  bool oldest = true;
  for (int i = kKeptLogFiles; i >= 0; --i) {
    std::string bytes = ReadFileBytes(dir.File(kFileNames[i]));
    if (bytes.empty()) continue;
    SCOPED_TRACE(kFileNames[i]);
    EXPECT_LE(static_cast<int64_t>(bytes.size()), maxBytes);
    std::istringstream in(bytes);
    std::string line;
    for (int number = 0; std::getline(in, line); ++number) {
      EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      EXPECT_EQ(number == 0 && !oldest, IsContinuedLine(line)) << "line " << number << ": " << line;
      if (IsContinuedLine(line)) continue;
      size_t close = line.find("] line ");
      if (line.empty() || line[0] != '[' || close == std::string::npos) {
        ADD_FAILURE() << "split line: " << line;
        continue;
      }
      int n = atoi(line.c_str() + close + 7);
      std::vector<int>& counts = seen[line.substr(1, close - 1)];
      counts.resize(linesPerWriter);
      if (n >= 0 && n < linesPerWriter) counts[n]++;
    }
    oldest = false;
  }
  return seen;
}

void ExpectEveryLineOnce(const std::map<std::string, std::vector<int>>& seen,
                         const std::vector<std::string>& tags, int linesPerWriter) {
  EXPECT_EQ(tags.size(), seen.size());
  for (const std::string& tag : tags) {
    auto found = seen.find(tag);
    ASSERT_NE(seen.end(), found) << "no line of " << tag;
    for (int n = 0; n < linesPerWriter; ++n)
      EXPECT_EQ(1, found->second[n]) << tag << " line " << n;
  }
}

void AppendNumbered(const std::string& path, const std::string& tag, int count, int64_t maxBytes) {
  for (int n = 0; n < count; ++n) {
    std::string line = "[" + tag + "] line " + std::to_string(n) + "\r\n";
    AppendLogLine(path.c_str(), line.data(), line.size(), maxBytes);
  }
}

// Sized so that the writers roll the log two or three times but never push a
// line out of the oldest kept file: every line must be found.
constexpr int kLinesPerWriter = 1500;
constexpr int64_t kMaxBytes = 24 * 1024;

TEST_F(LogFileTest, ThreadsAppendingWhileOneRollsLoseAndSplitNoLine) {
  std::vector<std::string> tags = {"first", "second", "third"};
  std::vector<std::thread> writers;
  for (const std::string& tag : tags)
    writers.emplace_back(AppendNumbered, Log(), tag, kLinesPerWriter, kMaxBytes);
  for (std::thread& w : writers) w.join();

  EXPECT_TRUE(FileExists(Path("Daderi.log.2"))) << "the writers should have rolled twice";
  ExpectEveryLineOnce(ReadBack(dir_, kMaxBytes, kLinesPerWriter), tags, kLinesPerWriter);
}

// Polls for a file that another process makes; false after timeoutMs.
bool WaitForFile(const std::string& path, int timeoutMs = 60000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!FileExists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The window and the service will each write the log from their own process.
// The test holds the log's lock until both helpers are about to write, so
// that all three writers contend from their first line on.
TEST_F(LogFileTest, ProcessesAppendingWhileOneRollsLoseAndSplitNoLine) {
  DataFilesInTemp runnerLog;  // the runner's "CMD:" lines go to a log of their own
  std::vector<std::string> tags = {"helper-a", "helper-b", "test"};
  auto helper = [&](const std::string& tag) {
    std::string command = std::string("\"") + LOG_APPEND_HELPER + "\" \"" + Log() + "\" " + tag +
                          " " + std::to_string(kLinesPerWriter) + " " +
                          std::to_string(kMaxBytes) + " \"" + Path(tag.c_str()) + ".ready\"";
    EXPECT_EQ(0, RunCommand(command.c_str())) << command;
  };
  std::thread a, b;
  {
    LogFileLock hold(Log().c_str());
    ASSERT_TRUE(hold.held());
    a = std::thread(helper, tags[0]);
    b = std::thread(helper, tags[1]);
    EXPECT_TRUE(WaitForFile(Path("helper-a") + ".ready"));
    EXPECT_TRUE(WaitForFile(Path("helper-b") + ".ready"));
  }
  AppendNumbered(Log(), tags[2], kLinesPerWriter, kMaxBytes);
  a.join();
  b.join();

  EXPECT_TRUE(FileExists(Path("Daderi.log.2"))) << "the writers should have rolled twice";
  ExpectEveryLineOnce(ReadBack(dir_, kMaxBytes, kLinesPerWriter), tags, kLinesPerWriter);
}

}  // namespace
