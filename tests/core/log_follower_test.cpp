/*
 * Checks a follower that hands out the lines appended to a log file since the last call, through
 * StartFollowing and then repeated ReadNewLogLines calls on the same LogFollower. Each test uses
 * its own temporary directory through the fixture. It writes or appends to the log and compares
 * what the next read returns, byte for byte. The cases cover the start position, a line still
 * being written, a file that appears late, rolling to ".1", a file that shrank in place, and a
 * read bound smaller than the pending text.
 */
#include "log_follower.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

class LogFollowerTest : public ::testing::Test {
 protected:
  std::string Log() const { return dir_.File("Daderi.log"); }
  std::string Rolled() const { return dir_.File("Daderi.log.1"); }
  // Rewrites the whole file as its old bytes plus the new text, so from the follower's side the
  // log only grows at its end.
  void Append(const std::string& path, const std::string& text) {
    WriteFileBytes(path, ReadFileBytes(path) + text);
  }
  // A rolling as the log does it: the full file renamed to ".1", a new one
  // begun in its place.
  void Roll() {
    // Drops an earlier ".1" first so the rename has no existing target, since std::rename is not
    // required to replace one. The ASSERT fails when the log does not exist yet, and callers wrap
    // Roll in ASSERT_NO_FATAL_FAILURE so that failure stops the test.
    std::remove(Rolled().c_str());
    ASSERT_EQ(0, std::rename(Log().c_str(), Rolled().c_str()));
  }
  // The default bound of 1 MiB is far above anything these tests write, so only the last test sees
  // lines passed over.
  std::string Next(size_t maxBytes = 1 << 20) { return ReadNewLogLines(&follower_, maxBytes); }

  ScopedTempDir dir_;
  LogFollower follower_;
};

TEST_F(LogFollowerTest, HandsOutOnlyWhatWasAddedAfterTheStart) {
  WriteFileBytes(Log(), "[1] before\r\n");
  StartFollowing(&follower_, Log().c_str());
  // Following begins at the file's current end, so the line written before StartFollowing is not
  // handed out.
  EXPECT_EQ("", Next());
  Append(Log(), "[2] after\r\n[3] more\r\n");
  EXPECT_EQ("[2] after\r\n[3] more\r\n", Next());
  // A second read with nothing new gives the empty string, not the same lines again.
  EXPECT_EQ("", Next());
}

TEST_F(LogFollowerTest, ALineStillBeingWrittenWaitsForItsEnd) {
  StartFollowing(&follower_, Log().c_str());
  Append(Log(), "[1] whole\r\n[2] hal");
  // The unfinished "[2] hal" stays unread until its CRLF arrives, and then comes out whole.
  EXPECT_EQ("[1] whole\r\n", Next());
  Append(Log(), "f\r\n");
  EXPECT_EQ("[2] half\r\n", Next());
}

TEST_F(LogFollowerTest, AFileThatAppearsLaterIsReadFromItsBeginning) {
  StartFollowing(&follower_, Log().c_str());
  EXPECT_EQ("", Next());
  WriteFileBytes(Log(), "[1] first\r\n");
  // With no file at the start, the position is zero, so the whole first file counts as new.
  EXPECT_EQ("[1] first\r\n", Next());
}

TEST_F(LogFollowerTest, AcrossARollingTheUnreadRestComesFirst) {
  WriteFileBytes(Log(), "[0] old\r\n");
  StartFollowing(&follower_, Log().c_str());
  Append(Log(), "[1] read\r\n");
  EXPECT_EQ("[1] read\r\n", Next());
  Append(Log(), "[2] unread\r\n");
  ASSERT_NO_FATAL_FAILURE(Roll());
  WriteFileBytes(Log(), "[3] new file\r\n");
  // The unread tail of the old file, now in ".1", is handed out before the new file, which is read
  // from its beginning.
  EXPECT_EQ("[2] unread\r\n[3] new file\r\n", Next());
  Append(Log(), "[4] again\r\n");
  EXPECT_EQ("[4] again\r\n", Next());
}

TEST_F(LogFollowerTest, ARolledFileThatIsNotTheOneBeingReadIsLeftAlone) {
  StartFollowing(&follower_, Log().c_str());
  Append(Log(), "[1] read\r\n");
  EXPECT_EQ("[1] read\r\n", Next());
  // Rolled twice between two ticks: ".1" is no longer the file read before.
  ASSERT_NO_FATAL_FAILURE(Roll());
  WriteFileBytes(Log(), "[2] lost to the window, kept in .2\r\n");
  ASSERT_NO_FATAL_FAILURE(Roll());
  WriteFileBytes(Log(), "[3] newest\r\n");
  // After two rolls since the last read, ".1" is not the file that was being read, so its line is
  // skipped and only the new file is read.
  EXPECT_EQ("[3] newest\r\n", Next());
}

TEST_F(LogFollowerTest, AFileThatShrankInPlaceIsReadAgainFromItsBeginning) {
  WriteFileBytes(Log(), "[0] a long line that was there before\r\n");
  StartFollowing(&follower_, Log().c_str());
  WriteFileBytes(Log(), "[1] short\r\n");
  // The new content is shorter than the position taken at the start, so the follower begins again
  // at offset zero instead of waiting past the end.
  EXPECT_EQ("[1] short\r\n", Next());
}

TEST_F(LogFollowerTest, MoreThanFitsPassesOverTheOlderLinesWhole) {
  StartFollowing(&follower_, Log().c_str());
  std::string text;
  for (int i = 0; i < 100; ++i) text += "[" + std::to_string(i) + "] line\r\n";
  Append(Log(), text);
  // Lines [10] to [99] are 11 bytes each. Three make 33 bytes and a fourth would make 44, over the
  // 40 allowed, so only the newest lines that fit whole come out and the older ones are passed
  // over for good.
  std::string lines = Next(40);
  EXPECT_EQ("[97] line\r\n[98] line\r\n[99] line\r\n", lines);
  Append(Log(), "[100] line\r\n");
  EXPECT_EQ("[100] line\r\n", Next(40));
}

}  // namespace
