/*
 * Tests the trial record, which is a "strict 0" or "strict 1" line followed by a profile listing.
 * ParseTrialRecord takes only that exact form, and SaveTrialRecord, LoadTrialRecord and
 * DeleteTrialRecord keep the record at trialRecordPath. The parse cases are table-driven, and the
 * file tests round-trip a record and check that a file in another form is ignored with one log
 * line.
 */
#include "trial_file.h"

#include <gtest/gtest.h>

#include <string>

#include "data_files.h"
#include "test_support.h"

namespace {

// The listing has three profile lines in the order Domain, Private, Public. The taken cases expect
// profiles[0].inbound to be kBlock, which matches Domain's Block.
const char kListing[] =
    "Domain 1 Block Allow\r\nPrivate 0 NotConfigured Block\r\nPublic 2 Allow NotConfigured\r\n";

struct RecordCase {
  const char* name;
  std::string text;
  bool taken;
  bool strict;
};

// This lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const RecordCase& c) { return out << c.name; }

class TrialRecordText : public ::testing::TestWithParam<RecordCase> {};

// A record puts the firewall into the state it names: only the exact form is
// taken, and nothing of a refused one reaches the outputs.
TEST_P(TrialRecordText, TakesOnlyTheExactForm) {
  const RecordCase& c = GetParam();
  // The flag starts false, so a refused case that still set it would fail the untouched check.
  bool strict = false;
  ProfileRecord record{};
  bool taken = ParseTrialRecord(c.text.data(), c.text.size(), &strict, &record);
  EXPECT_EQ(c.taken, taken);
  if (taken) {
    EXPECT_EQ(c.strict, strict);
    EXPECT_EQ(ProfileAction::kBlock, record.profiles[0].inbound);
  } else {
    EXPECT_FALSE(strict) << "untouched on refusal";
  }
}

// LF is taken as well as CRLF. A value other than 0 or 1, a blank after the value, a missing
// Private line, a record with no listing, an empty input, and a NUL kept in by the length argument
// are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrialRecordText,
    ::testing::Values(RecordCase{"StrictOn", std::string("strict 1\r\n") + kListing, true, true},
                      RecordCase{"StrictOffWithLf", std::string("strict 0\n") + kListing, true,
                                 false},
                      RecordCase{"NoFirstLine", kListing, false, false},
                      RecordCase{"OtherStrictValue", std::string("strict 2\r\n") + kListing,
                                 false, false},
                      RecordCase{"BlankAfterTheValue", std::string("strict 1 \r\n") + kListing,
                                 false, false},
                      RecordCase{"ProfileMissing",
                                 "strict 1\r\nDomain 1 Block Allow\r\nPublic 1 Block Allow\r\n",
                                 false, false},
                      RecordCase{"OnlyTheFirstLine", "strict 1\r\n", false, false},
                      RecordCase{"Empty", "", false, false},
                      RecordCase{"NulInTheFirstLine", std::string("strict\0 1\r\n", 11) + kListing,
                                 false, false}),
    CaseName());

class TrialRecordFile : public ::testing::Test {
 protected:
  DataFilesInTemp files_;
  LogCapture log_;
};

TEST_F(TrialRecordFile, SavedRecordReadsBackAndIsProtected) {
  ProfileRecord record{};
  // The minus 1 leaves the terminating NUL out of the parsed length.
  ASSERT_TRUE(ParseProfileListing(kListing, sizeof kListing - 1, &record));
  ASSERT_TRUE(SaveTrialRecord(true, record));
  // The saved file is the strict line plus the listing byte for byte, the same form
  // ParseTrialRecord takes.
  EXPECT_EQ(std::string("strict 1\r\n") + kListing, ReadFileBytes(trialRecordPath));
  bool strict = false;
  ProfileRecord back{};
  ASSERT_TRUE(LoadTrialRecord(&strict, &back));
  EXPECT_TRUE(strict);
  EXPECT_EQ(FormatProfileListing(record), FormatProfileListing(back));
  DeleteTrialRecord();
  EXPECT_FALSE(FileExists(trialRecordPath));
  // After the delete, the load returns false. The empty log shows that a missing file, unlike a
  // foreign one, is not logged.
  EXPECT_FALSE(LoadTrialRecord(&strict, &back));
  EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(TrialRecordFile, ForeignFileIsIgnoredWithALine) {
  // "Domain on" is no listing line, so the whole file is refused.
  WriteFileBytes(trialRecordPath, "strict 1\r\nDomain on\r\n");
  bool strict = false;
  ProfileRecord record{};
  EXPECT_FALSE(LoadTrialRecord(&strict, &record));
  EXPECT_EQ(std::vector<std::string>{"Trial record ignored: " + std::string(trialRecordPath) +
                                     " is not a trial record."},
            log_.Messages());
}

}  // namespace
