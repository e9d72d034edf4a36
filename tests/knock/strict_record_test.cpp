/*
 * Tests the strict record, which holds one rule name per line. ParseStrictRecord splits the
 * record's bytes into the names it takes and the numbered lines it refuses. WriteStrictRecordFile,
 * ReadStrictRecordFile and DeleteStrictRecordFile store that record at strictRecordPath, inside a
 * temporary data directory. The parse cases are table-driven, and each gives the input bytes, the
 * names expected in order and the refused line numbers.
 */
#include "strict_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_files.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Names;

struct ParseCase {
  const char* name;
  std::string bytes;
  Names names;
  std::vector<int> refused;  // line numbers
};

class ParseStrictRecordTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseStrictRecordTest, TakesPassableNamesAndRefusesEveryOtherLine) {
  // The output starts as "stale" and no case expects it, so the parser must replace the vector
  // rather than append to it; the empty case needs it emptied.
  Names names = {"stale"};
  std::vector<RefusedRecordLine> refused;
  ParseStrictRecord(GetParam().bytes, &names, &refused);
  EXPECT_EQ(GetParam().names, names);
  std::vector<int> numbers;
  for (const RefusedRecordLine& line : refused) numbers.push_back(line.number);
  EXPECT_EQ(GetParam().refused, numbers);
}

// CRLF and LF both end a line, and a last line without an end still counts. Blank lines are
// skipped without a refusal, a duplicate keeps only its first place, and case is kept. Quotes,
// wildcards, backticks, a lone CR, a NUL, non-ASCII bytes and leading or trailing blanks are
// refused. Exactly 1024 characters passes and 1025 is refused. The length argument in nul_refused
// keeps the embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseStrictRecordTest,
    ::testing::Values(
        ParseCase{"empty", "", {}, {}},
        ParseCase{"crlf", "RemoteDesktop-UserMode-In-TCP\r\nWINRM-HTTP-In-TCP\r\n",
                  {"RemoteDesktop-UserMode-In-TCP", "WINRM-HTTP-In-TCP"}, {}},
        ParseCase{"lf_and_no_last_end", "a\nb", {"a", "b"}, {}},
        ParseCase{"blank_lines_skipped", "\r\na\r\n\r\n\nb\r\n", {"a", "b"}, {}},
        ParseCase{"duplicates_once", "a\r\nb\r\na\r\n", {"a", "b"}, {}},
        ParseCase{"case_kept", "Rule\r\nrule\r\n", {"Rule", "rule"}, {}},
        ParseCase{"spaces_and_paths", "TCP Query User{1-2}C:\\a b\\app.exe\r\n",
                  {"TCP Query User{1-2}C:\\a b\\app.exe"}, {}},
        ParseCase{"quote_refused", "a\r\nx\" & calc\r\nb\r\n", {"a", "b"}, {2}},
        ParseCase{"single_quote_refused", "x'; Remove-NetFirewallRule -All; '\r\n", {}, {1}},
        ParseCase{"wildcards_refused", "*\r\nR?\r\n[a]\r\n`a\r\nok\r\n", {"ok"}, {1, 2, 3, 4}},
        ParseCase{"lone_cr_refused", "a\rb\r\nc\r\n", {"c"}, {1}},
        ParseCase{"nul_refused", std::string("a\0b\r\nc\r\n", 7), {"c"}, {1}},
        ParseCase{"non_ascii_refused", "R\xC3\xA8gle\r\nc\r\n", {"c"}, {1}},
        ParseCase{"blank_edges_refused", " a\r\nb \r\n\t\r\nc\r\n", {"c"}, {1, 2, 3}},
        ParseCase{"too_long_refused", std::string(1025, 'n') + "\r\n" + std::string(1024, 'n'),
                  {std::string(1024, 'n')}, {1}}),
    CaseName());

class StrictRecordFileTest : public ::testing::Test {
 protected:
  DataFilesInTemp files;
};

// Written through the program's private files, which carry the protected
// access list from their creation (file_access_test checks those lists).
TEST_F(StrictRecordFileTest, WrittenWithCrLfAndReadBack) {
  unsigned long error = 0;
  // Each name gets a CRLF, the last one included, giving "a b\r\n{GUID}\r\n".
  ASSERT_TRUE(WriteStrictRecordFile({"a b", "{GUID}"}, &error));
  EXPECT_EQ("a b\r\n{GUID}\r\n", ReadFileBytes(strictRecordPath));
  std::string bytes;
  EXPECT_EQ(RecordRead::kRead, ReadStrictRecordFile(&bytes, &error));
  EXPECT_EQ("a b\r\n{GUID}\r\n", bytes);
  // Written whole: no temporary file is left beside it.
  EXPECT_FALSE(FileExists(files.dir().File("Daderi_strict_saved.new")));
  // A delete succeeds once; after it the read reports kMissing and a second delete returns false.
  ASSERT_TRUE(DeleteStrictRecordFile(&error));
  EXPECT_EQ(RecordRead::kMissing, ReadStrictRecordFile(&bytes, &error));
  EXPECT_FALSE(DeleteStrictRecordFile(&error));
}

TEST_F(StrictRecordFileTest, EmptyRecordIsARecord) {
  unsigned long error = 0;
  // An empty list still makes a file, so the read gives kRead with "" rather than kMissing, and
  // the "stale" text is overwritten.
  ASSERT_TRUE(WriteStrictRecordFile({}, &error));
  std::string bytes = "stale";
  EXPECT_EQ(RecordRead::kRead, ReadStrictRecordFile(&bytes, &error));
  EXPECT_EQ("", bytes);
}

TEST_F(StrictRecordFileTest, OversizedRecordIsNotRead) {
  // One byte over kMaxStrictRecordBytes. The read gives kUnreadable, writes 0 into error (which
  // started at 1) and leaves bytes empty.
  WriteFileBytes(strictRecordPath, std::string(kMaxStrictRecordBytes + 1, 'a'));
  std::string bytes;
  unsigned long error = 1;
  EXPECT_EQ(RecordRead::kUnreadable, ReadStrictRecordFile(&bytes, &error));
  EXPECT_EQ(0ul, error);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
