/*
 * Tests the local timestamp formatter and LogEvent, which writes each stamped line to both the log
 * file and the window pane. It also covers rolling the file to a ".1" copy once a line would push
 * it past LogMaxMB, and AppendLogFile keeping lines whole under concurrent writers. The fixtures
 * redirect the data files to a temporary directory and fix the clock, so every stamp is known in
 * advance.
 */
#include "event_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compat.h"
#include "data_files.h"
#include "settings.h"
#include "test_support.h"

namespace {

// struct tm counts years from 1900 and months from 0. A tm_isdst of -1 lets mktime decide whether
// daylight saving applies, so the formatter reads back the same local fields.
TimeValue LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return static_cast<TimeValue>(mktime(&local));
}

TEST(FormatLocalTimestamp, WritesLocalDateAndTime) {
  char stamp[64];
  FormatLocalTimestamp(LocalTime(2024, 2, 29, 13, 5, 9), stamp, sizeof stamp);
  EXPECT_STREQ("2024-02-29 13:05:09", stamp);
}

TEST(FormatLocalTimestamp, TimeBeforeTheEpochGivesDash) {
  char stamp[64];
  FormatLocalTimestamp(-1, stamp, sizeof stamp);
  EXPECT_STREQ("-", stamp);
}

TEST(FormatLocalTimestamp, CutsToTheBufferAndTerminates) {
  char stamp[8];
  memset(stamp, 'x', sizeof stamp);
  FormatLocalTimestamp(LocalTime(2024, 2, 29, 13, 5, 9), stamp, sizeof stamp);
  // An 8-byte buffer holds seven characters plus the terminator, so "2024-02-29 13:05:09" stops
  // after the month.
  EXPECT_STREQ("2024-02", stamp);
  char one[1] = {'x'};
  FormatLocalTimestamp(-1, one, sizeof one);
  EXPECT_EQ('\0', one[0]);
}

class LogEventTest : public ::testing::Test {
 protected:
  DataFilesInTemp files;
  FakeClock clock{LocalTime(2025, 7, 1, 8, 30, 0)};
  LogCapture pane;
  const std::string stamp = "[2025-07-01 08:30:00] ";
};

TEST_F(LogEventTest, FileAndPaneGetTheStampedLine) {
  LogEvent("OPEN AUTH OK: %s", "192.168.1.20");
  EXPECT_EQ(stamp + "OPEN AUTH OK: 192.168.1.20\r\n", files.LogBytes());
  ASSERT_EQ(1u, pane.WindowLines().size());
  EXPECT_EQ(stamp + "OPEN AUTH OK: 192.168.1.20\r\n", pane.WindowLines()[0]);
}

TEST_F(LogEventTest, LinesAreAppendedToAnExistingFile) {
  WriteFileBytes(logFilePath, "earlier\r\n");
  LogEvent("one");
  LogEvent("two %d", 2);
  EXPECT_EQ("earlier\r\n" + stamp + "one\r\n" + stamp + "two 2\r\n", files.LogBytes());
}

// The Windows runtime's text mode stores every line feed as CR LF, also one
// that already follows a CR; the file must hold those bytes in both builds.
TEST_F(LogEventTest, EveryLineFeedIsStoredAsCrLf) {
  LogEvent("CMD error output:\r\n%s", "first\nsecond");
  EXPECT_EQ(stamp + "CMD error output:\r\r\nfirst\r\nsecond\r\n", files.LogBytes());
  // The pane gets the text as formatted with only the line end added, so its lone LF and the CR
  // before the first one stay as they were.
  EXPECT_EQ(stamp + "CMD error output:\r\nfirst\nsecond\r\n", pane.WindowLines()[0]);
}

TEST_F(LogEventTest, LongMessageIsCutTo2047Characters) {
  std::string longText(3000, 'a');
  LogEvent("%s", longText.c_str());
  // The limit applies to the message text; the stamp and the CR LF come on top of the 2047
  // characters.
  std::string kept(2047, 'a');
  EXPECT_EQ(stamp + kept + "\r\n", files.LogBytes());
  EXPECT_EQ(stamp + kept + "\r\n", pane.WindowLines()[0]);
}

TEST_F(LogEventTest, UnwritableLogFileStillReachesThePane) {
  std::string missingDir = files.dir().File("no-such-dir");
  CopyText(logFilePath, sizeof logFilePath, (missingDir + "/Daderi.log").c_str());
  // Opening a file inside a directory that does not exist fails, yet the pane still gets the line
  // and no file is created.
  LogEvent("still shown");
  EXPECT_EQ(std::vector<std::string>{"still shown"}, pane.Messages());
  EXPECT_FALSE(FileExists(logFilePath));
}

TEST_F(LogEventTest, UnconvertibleTimeStampsWithDash) {
  clock.Set(-5);
  LogEvent("early");
  EXPECT_EQ("[-] early\r\n", files.LogBytes());
}

// ---- the size of the log: LogMaxMB ----

struct LimitCase {
  const char* name;
  int32_t logMaxMB;
  uintmax_t logBytes;  // the log already there (its content does not matter)
  bool rolls;
};

constexpr uintmax_t kMegabyte = 1024 * 1024;

// Each case appends a 42-byte line, 22 of stamp, 18 of text and the CR LF. With 1 MB minus 100
// already there, the line stays under the limit; with 1 MB minus 10, it would pass it and the log
// rolls.
const LimitCase kLimitCases[] = {
    {"LineThatFitsStays", 1, kMegabyte - 100, false},
    {"LineThatWouldPassTheLimitRolls", 1, kMegabyte - 10, true},
    {"ZeroNeverRolls", 0, 3 * kMegabyte, false},
    // Until the form has held the file's value to its bounds, one out of them
    // counts as the default of 64.
    {"AboveTheBoundsCountsAsTheDefault", 5000, 65 * kMegabyte, true},
    {"BelowTheBoundsCountsAsTheDefault", -1, 65 * kMegabyte, true},
    {"BelowTheDefaultStays", 5000, 63 * kMegabyte, false},
};

// gtest calls this to print a parameter, so failures name the case instead of dumping its bytes.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class LogLimitTest : public LogEventTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LogLimitTest, RollsOnlyPastLogMaxMB) {
  const LimitCase& c = GetParam();
  SettingsRecord s = SnapshotSettings();
  s.LogMaxMB = c.logMaxMB;
  CommitSettings(s);
  WriteFileBytes(logFilePath, "");
  std::filesystem::resize_file(logFilePath, c.logBytes);  // sparse: costs no disk

  LogEvent("Worker starting...");

  std::string rolled = std::string(logFilePath) + ".1";
  const std::string line = stamp + "Worker starting...\r\n";
  if (c.rolls) {
    // The rolled file keeps exactly its old size, and the new log opens with a line naming the
    // file it continues from.
    EXPECT_EQ(stamp + "Log continued from Daderi.log.1\r\n" + line, files.LogBytes());
    EXPECT_EQ(c.logBytes, std::filesystem::file_size(rolled));
  } else {
    EXPECT_FALSE(FileExists(rolled));
    EXPECT_EQ(c.logBytes + line.size(), std::filesystem::file_size(logFilePath));
  }
  EXPECT_EQ(std::vector<std::string>{"Worker starting..."}, pane.Messages())
      << "the continuation line is the file's own, not the pane's";
}

INSTANTIATE_TEST_SUITE_P(Cases, LogLimitTest, ::testing::ValuesIn(kLimitCases), CaseName());

// The window and the Windows service append to one file: lines written at the
// same time each land whole, none lost, none split.
TEST(AppendLogFile, LinesFromManyWritersArriveWhole) {
  DataFilesInTemp files;
  // Each writer's filler has its own letter and length, from 100 a's up to 350 f's, so a torn or
  // mixed line shows as a filler that does not match its writer.
  const int kWriters = 6, kLines = 300;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      std::string filler(100 + 50 * w, static_cast<char>('a' + w));
      for (int i = 0; i < kLines; ++i) {
        AppendLogFile(("writer " + std::to_string(w) + " line " + std::to_string(i) + " " + filler).c_str());
      }
    });
  }
  for (std::thread& t : writers) t.join();

  std::istringstream in(files.LogBytes());
  std::string line;
  std::vector<int> seen(kWriters, 0);
  int lines = 0;
  // getline splits at LF and drops it, so a line written whole with CR LF ends in the CR checked
  // below.
  while (std::getline(in, line)) {
    ++lines;
    ASSERT_FALSE(line.empty());
    ASSERT_EQ('\r', line.back()) << line;
    int w = -1, i = -1;
    size_t at = line.find("] writer ");
    ASSERT_NE(std::string::npos, at) << line;
    ASSERT_EQ(2, sscanf(line.c_str() + at, "] writer %d line %d", &w, &i)) << line;
    ASSERT_TRUE(w >= 0 && w < kWriters) << line;
    // Lines of one writer must appear in the order it wrote them, counting 0, 1, 2 and so on.
    EXPECT_EQ(i, seen[w]++) << "writer " << w << " out of order";
    std::string filler(100 + 50 * w, static_cast<char>('a' + w));
    EXPECT_NE(std::string::npos, line.find(" " + filler + "\r")) << line;
  }
  EXPECT_EQ(kWriters * kLines, lines);
}

}  // namespace
