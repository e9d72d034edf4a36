#include "replay_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace {

const char kNonceHex[] = "00112233445566778899aabbccddeeff";

struct LineCase {
  const char* name;
  std::string line;
  bool good;
  int64_t time;  // when good
};

class ParseReplayLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseReplayLineTest, TakesOnlyANonceAndATime) {
  const LineCase& c = GetParam();
  ReplayEntry entry;
  memset(&entry, 0xAB, sizeof entry);
  ASSERT_EQ(c.good, ParseReplayLine(c.line.data(), c.line.size(), &entry));
  if (!c.good) {
    EXPECT_EQ(0xAB, entry.nonce[0]) << "a bad line leaves the entry alone";
    return;
  }
  EXPECT_EQ(c.time, entry.time);
  EXPECT_EQ(0x00, entry.nonce[0]);
  EXPECT_EQ(0x11, entry.nonce[1]);
  EXPECT_EQ(0xff, entry.nonce[15]);
}

std::string Line(const std::string& time) { return std::string(kNonceHex) + " " + time; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseReplayLineTest,
    ::testing::Values(
        LineCase{"plain", Line("1700000000"), true, 1700000000},
        LineCase{"with_cr", Line("1700000000") + "\r", true, 1700000000},
        LineCase{"zero", Line("0"), true, 0},
        LineCase{"int64_max", Line("9223372036854775807"), true, INT64_MAX},
        LineCase{"past_int64_max", Line("9223372036854775808"), false, 0},
        LineCase{"twenty_digits", Line("10000000000000000000"), false, 0},
        LineCase{"negative", Line("-1"), false, 0},
        LineCase{"plus_sign", Line("+1"), false, 0},
        LineCase{"no_time", Line(""), false, 0},
        LineCase{"no_blank", std::string(kNonceHex) + "1700000000", false, 0},
        LineCase{"two_blanks", std::string(kNonceHex) + "  1700000000", false, 0},
        LineCase{"trailing_blank", Line("1700000000 "), false, 0},
        LineCase{"trailing_text", Line("1700000000x"), false, 0},
        LineCase{"two_crs", Line("1700000000") + "\r\r", false, 0},
        LineCase{"upper_case_hex", "00112233445566778899AABBCCDDEEFF 1700000000", false, 0},
        LineCase{"nonce_short", "00112233445566778899aabbccddee 1700000000", false, 0},
        LineCase{"nonce_long", "00112233445566778899aabbccddeeff00 1700000000", false, 0},
        LineCase{"nonce_not_hex", "0011223344556677889gaabbccddeeff 1700000000", false, 0},
        LineCase{"leading_blank", " " + Line("1700000000"), false, 0},
        LineCase{"nul_inside", Line(std::string("17\0", 3) + "00"), false, 0},
        LineCase{"empty", "", false, 0}),
    CaseName());

// What is written reads back whole; lines that are not entries are counted
// and skipped, empty lines silently, and the entries around them are kept.
TEST(ReplayText, WrittenEntriesReadBackAndBadLinesAreCounted) {
  ReplayEntry a;
  memset(a.nonce, 0x5a, sizeof a.nonce);
  a.time = 1700000000;
  ReplayEntry b;
  memset(b.nonce, 0xc3, sizeof b.nonce);
  b.time = INT64_MAX;
  std::string text = FormatReplayText({a, b});
  EXPECT_EQ("5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a 1700000000\n"
                "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3 9223372036854775807\n",
            text);

  std::string stored = "garbage\r\n" + text.substr(0, text.find('\n')) + "\r\n\r\n\n" +
                       "5a5a 1\r\n" + text.substr(text.find('\n') + 1);
  size_t ignored = 99;
  std::vector<ReplayEntry> read = ReadReplayText(stored, &ignored);
  EXPECT_EQ(2u, ignored);
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ(0, memcmp(a.nonce, read[0].nonce, sizeof a.nonce));
  EXPECT_EQ(a.time, read[0].time);
  EXPECT_EQ(0, memcmp(b.nonce, read[1].nonce, sizeof b.nonce));
  EXPECT_EQ(b.time, read[1].time);

  EXPECT_TRUE(ReadReplayText("", &ignored).empty());
  EXPECT_EQ(0u, ignored);
}

}  // namespace
