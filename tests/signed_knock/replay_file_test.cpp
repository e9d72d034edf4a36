/*
 * Checks the text form of the replay store. ParseReplayLine and ParseKeyedReplayLine read one line
 * each, FormatReplayText and FormatKeyedReplayText write whole lists, and ReadReplayText splits a
 * stored text into plain entries, keyed entries and a count of lines it could not use. The
 * parameterized cases pin the exact grammar of a line, each with the answer expected. The
 * round-trip tests show that what the formatters write reads back unchanged, with CR LF line ends
 * and with bad or empty lines mixed in.
 */
#include "replay_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The bytes run 0x00, 0x11 … 0xff, so the checks on nonce[0], nonce[1] and nonce[15] show whether
// the hex was read in order.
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
  // Fills every byte with 0xAB, so a parser that wrote anything before refusing shows up in the
  // check below.
  memset(&entry, 0xAB, sizeof entry);
  // The size is passed rather than relying on a terminator, which lets the nul_inside case put a
  // NUL in the middle of the line.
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

// Builds the valid nonce, one blank, then the given time text, so each case varies only what
// follows the nonce.
std::string Line(const std::string& time) { return std::string(kNonceHex) + " " + time; }

// The time must be plain decimal from 0 to INT64_MAX with no sign, and one past INT64_MAX is
// refused, not clamped. Exactly one blank separates the fields, and at most one CR may end the
// line. The nonce must be exactly 32 lowercase hex digits.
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
  // Every nonce byte is the same and b has the largest time, so the expected text can be written
  // out by hand.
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

  // Mixes in a non-entry line, CR LF ends, a line holding only a CR, a bare empty line and a line
  // with a short nonce. Only "garbage" and "5a5a 1" are counted, not the empty lines.
  std::string stored = "garbage\r\n" + text.substr(0, text.find('\n')) + "\r\n\r\n\n" +
                       "5a5a 1\r\n" + text.substr(text.find('\n') + 1);
  // Starts at 99, so the check below shows that the reader sets the count rather than adding to
  // it.
  size_t ignored = 99;
  std::vector<ReplayEntry> read = ReadReplayText(stored, &ignored);
  EXPECT_EQ(2u, ignored);
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ(0, memcmp(a.nonce, read[0].nonce, sizeof a.nonce));
  EXPECT_EQ(a.time, read[0].time);
  EXPECT_EQ(0, memcmp(b.nonce, read[1].nonce, sizeof b.nonce));
  EXPECT_EQ(b.time, read[1].time);

  // Empty text gives no entries and sets the count back to zero.
  EXPECT_TRUE(ReadReplayText("", &ignored).empty());
  EXPECT_EQ(0u, ignored);
}

// ---- a named knock's nonce, "<nonce> <time> <key>" ----

struct KeyedLineCase {
  const char* name;
  std::string line;
  bool good;
  int64_t time;     // when good
  std::string key;  // when good
};

// gtest calls this overload to print a parameter, so a failing case shows its name instead of the
// struct's raw bytes.
void PrintTo(const KeyedLineCase& c, std::ostream* out) { *out << c.name; }

class ParseKeyedReplayLineTest : public ::testing::TestWithParam<KeyedLineCase> {};

TEST_P(ParseKeyedReplayLineTest, TakesANonceATimeAndAKeyName) {
  const KeyedLineCase& c = GetParam();
  KeyedReplayEntry keyed;
  // Sentinels in both the key and the nonce reveal any write made while a line is refused.
  keyed.key = "untouched";
  memset(&keyed.entry, 0xAB, sizeof keyed.entry);
  ASSERT_EQ(c.good, ParseKeyedReplayLine(c.line.data(), c.line.size(), &keyed));
  if (!c.good) {
    EXPECT_EQ("untouched", keyed.key) << "a bad line leaves the entry alone";
    EXPECT_EQ(0xAB, keyed.entry.nonce[0]) << "a bad line leaves the entry alone";
    return;
  }
  EXPECT_EQ(c.key, keyed.key);
  EXPECT_EQ(c.time, keyed.entry.time);
  EXPECT_EQ(0x00, keyed.entry.nonce[0]);
  EXPECT_EQ(0xff, keyed.entry.nonce[15]);
}

// This is 32 characters, the longest key name the cases accept; one more character is refused.
const std::string kLongestName(32, 'k');

// A key name needs one to 32 characters. The cases accept lowercase letters, digits, '-', '_' and
// '.', and refuse an upper-case letter, a slash or a NUL. The key must follow the time after
// exactly one blank and end the line, apart from one trailing CR. The nonce and the time keep the
// plain line's rules.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseKeyedReplayLineTest,
    ::testing::Values(
        KeyedLineCase{"plain", Line("1700000000") + " alice", true, 1700000000, "alice"},
        KeyedLineCase{"with_cr", Line("1700000000") + " alice\r", true, 1700000000, "alice"},
        KeyedLineCase{"every_kind_of_name_character", Line("0") + " a-z_0.9", true, 0, "a-z_0.9"},
        KeyedLineCase{"longest_name", Line("9223372036854775807") + " " + kLongestName, true,
                      INT64_MAX, kLongestName},
        KeyedLineCase{"name_too_long", Line("1") + " " + kLongestName + "k", false, 0, ""},
        KeyedLineCase{"upper_case_name", Line("1") + " Alice", false, 0, ""},
        KeyedLineCase{"name_with_slash", Line("1") + " a/b", false, 0, ""},
        KeyedLineCase{"nul_in_name", Line("1") + std::string(" al\0ce", 6), false, 0, ""},
        KeyedLineCase{"missing_key", Line("1700000000"), false, 0, ""},
        KeyedLineCase{"empty_key", Line("1700000000") + " ", false, 0, ""},
        KeyedLineCase{"two_blanks_before_key", Line("1700000000") + "  alice", false, 0, ""},
        KeyedLineCase{"extra_field", Line("1700000000") + " alice bob", false, 0, ""},
        KeyedLineCase{"trailing_blank", Line("1700000000") + " alice ", false, 0, ""},
        KeyedLineCase{"two_crs", Line("1700000000") + " alice\r\r", false, 0, ""},
        KeyedLineCase{"cr_before_key", Line("1700000000") + "\r alice", false, 0, ""},
        KeyedLineCase{"negative_time", Line("-1") + " alice", false, 0, ""},
        KeyedLineCase{"time_past_int64_max", Line("9223372036854775808") + " alice", false, 0, ""},
        KeyedLineCase{"no_time", Line("") + " alice", false, 0, ""},
        KeyedLineCase{"upper_case_hex", "00112233445566778899AABBCCDDEEFF 1 alice", false, 0, ""},
        KeyedLineCase{"nonce_short", "00112233445566778899aabbccddee 1 alice", false, 0, ""},
        KeyedLineCase{"only_a_nonce", std::string(kNonceHex), false, 0, ""},
        KeyedLineCase{"empty", "", false, 0, ""}),
    CaseName());

// Fills every nonce byte with the given value, so checking one byte identifies the entry.
ReplayEntry EntryOf(unsigned char fill, int64_t time) {
  ReplayEntry entry;
  memset(entry.nonce, fill, sizeof entry.nonce);
  entry.time = time;
  return entry;
}

// Keyed lines go to their own list and are no lines the reader ignores,
// whether or not it asks for them; the plain entries around them are kept.
TEST(ReplayText, KeyedLinesAreReadApartAndNeverCountedAsIgnored) {
  // Interleaves plain and keyed lines with two bad ones: "garbage", and a keyed line whose name
  // "Bad" holds an upper-case letter. The bare CR LF line counts as empty and is not counted.
  std::string text = "garbage\r\n" + FormatReplayText({EntryOf(0x11, 1)}) +
                     FormatKeyedReplayText({{"alice", EntryOf(0x22, 2)}}) + "\r\n" +
                     Line("3") + " Bad\r\n" + FormatReplayText({EntryOf(0x33, 3)}) +
                     FormatKeyedReplayText({{"bob", EntryOf(0x44, 4)}, {"alice", EntryOf(0x55, 5)}});
  size_t ignored = 99;
  std::vector<KeyedReplayEntry> keyed;
  // Keyed entries come back in the order they appear, a repeated name included, as the two "alice"
  // entries show.
  std::vector<ReplayEntry> plain = ReadReplayText(text, &ignored, &keyed);
  EXPECT_EQ(2u, ignored);
  ASSERT_EQ(2u, plain.size());
  EXPECT_EQ(0x11, plain[0].nonce[0]);
  EXPECT_EQ(0x33, plain[1].nonce[15]);
  ASSERT_EQ(3u, keyed.size());
  EXPECT_EQ("alice", keyed[0].key);
  EXPECT_EQ(2, keyed[0].entry.time);
  EXPECT_EQ(0x22, keyed[0].entry.nonce[7]);
  EXPECT_EQ("bob", keyed[1].key);
  EXPECT_EQ(4, keyed[1].entry.time);
  EXPECT_EQ("alice", keyed[2].key);
  EXPECT_EQ(0x55, keyed[2].entry.nonce[0]);

  // Without the keyed list, keyed lines are dropped quietly, and the count stays at the two bad
  // lines.
  ignored = 99;
  EXPECT_EQ(2u, ReadReplayText(text, &ignored).size());
  EXPECT_EQ(2u, ignored);
}

TEST(ReplayText, WrittenKeyedEntriesReadBackWhole) {
  const std::vector<KeyedReplayEntry> keyed = {{"alice", EntryOf(0x5a, 1700000000)},
                                               {kLongestName, EntryOf(0xc3, INT64_MAX)},
                                               {"b.o_b-1", EntryOf(0x00, 0)}};
  std::string text = FormatKeyedReplayText(keyed);
  EXPECT_EQ("5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a 1700000000 alice\n"
            "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3 9223372036854775807 " + kLongestName + "\n"
            "00000000000000000000000000000000 0 b.o_b-1\n",
            text);
  // An empty list formats to empty text, not a lone newline.
  EXPECT_EQ("", FormatKeyedReplayText({}));

  // As the file holds them: plain lines first, CR LF line ends.
  std::string stored = FormatReplayText({EntryOf(0x77, 7)}) + text;
  // Each insert puts a CR where the LF was and moves the LF one place right. The next search
  // therefore starts two past the old position, which skips that LF.
  for (size_t at = stored.find('\n'); at != std::string::npos; at = stored.find('\n', at + 2))
    stored.insert(at, "\r");
  size_t ignored = 99;
  std::vector<KeyedReplayEntry> read;
  std::vector<ReplayEntry> plain = ReadReplayText(stored, &ignored, &read);
  // No line is counted, so a CR before each LF is accepted for both kinds of line.
  EXPECT_EQ(0u, ignored);
  ASSERT_EQ(1u, plain.size());
  EXPECT_EQ(7, plain[0].time);
  ASSERT_EQ(keyed.size(), read.size());
  for (size_t i = 0; i < keyed.size(); ++i) {
    EXPECT_EQ(keyed[i].key, read[i].key);
    EXPECT_EQ(keyed[i].entry.time, read[i].entry.time);
    EXPECT_EQ(0, memcmp(keyed[i].entry.nonce, read[i].entry.nonce, sizeof keyed[i].entry.nonce));
  }
}

}  // namespace
