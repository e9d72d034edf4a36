/*
 * Checks how ReadKeysText turns a keys text into a KeyRing: one key per line as a name, 64 hex
 * digits and optional ports=, ttl=, expires= and disabled fields. A bad line becomes a
 * KeyLineProblem with its line number and reason, and the lines around it are still read. The file
 * also covers KeyRing lookup, the day arithmetic behind expiry, FormatKeyLine round trips, and
 * RevokeKeyInText, which marks a name's lines as disabled. That last one edits the text rather
 * than the ring.
 */
#include "keys_file.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// The two secrets differ in their first byte, 0x00 against 0xee, which later tests read back to
// tell which line won a name.
const std::string kSecret = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kOtherSecret = std::string(64, 'e');

struct LineCase {
  const char* name;
  std::string line;
  // Empty for a line that is a key (or nothing), else the reason given.
  std::string reason;
};

// Makes gtest show a failing parameter as its quoted line instead of the struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class KeysLineTest : public ::testing::TestWithParam<LineCase> {};

// Each line stands between two good keys, which must survive it.
TEST_P(KeysLineTest, IsTakenOrSkippedWithItsReason) {
  const LineCase& c = GetParam();
  std::string text = "first " + kSecret + "\n" + c.line + "\nlast " + kSecret + "\n";
  KeyRing ring;
  std::vector<KeyLineProblem> problems;
  ReadKeysText(text, &ring, &problems);
  EXPECT_NE(nullptr, ring.Find("first"));
  EXPECT_NE(nullptr, ring.Find("last"));
  if (c.reason.empty()) {
    // The streamed text is evaluated only when the expectation fails, that is when problems is not
    // empty, so problems[0] is in range there.
    EXPECT_TRUE(problems.empty()) << problems[0].reason;
  } else {
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ(2, problems[0].line);
    EXPECT_EQ(c.reason, problems[0].reason);
    // A count of two shows that a refused line added no key, not even under its own name.
    EXPECT_EQ(2u, ring.Count());
  }
}

// ttl accepts 10 through 86400 inclusive. 4294967306 is 2^32 + 10, whose low 32 bits alone would
// be a valid 10, and it must still be refused. A year divisible by 400 keeps 29 February, while
// one divisible only by 100 does not. A '#' after the secret is an unknown field, not a comment.
// "disabled" is only valid bare, and a repeated field is reported by its name with any '='.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeysLineTest,
    ::testing::Values(
        LineCase{"bare_key", "alice " + kSecret, ""},
        LineCase{"every_field", "alice " + kSecret + " ports=rdp ttl=3600 expires=2027-02-28 disabled", ""},
        LineCase{"fields_in_any_order", "alice " + kSecret + " disabled expires=2027-02-28 ttl=600", ""},
        LineCase{"blanks_and_tabs_between", "\t alice \t" + kSecret + "   ttl=600 ", ""},
        LineCase{"name_of_every_allowed_kind", "a.b_c-9 " + kSecret, ""},
        LineCase{"name_of_32", std::string(32, 'n') + " " + kSecret, ""},
        LineCase{"secret_upper_case", "alice " + std::string(64, 'A'), ""},
        LineCase{"empty_port_list_is_every_port", "alice " + kSecret + " ports=", ""},
        LineCase{"comment", "# alice " + kSecret, ""},
        LineCase{"indented_comment", "   #", ""},
        LineCase{"blank", "", ""},
        LineCase{"only_blanks", " \t ", ""},
        LineCase{"lone_cr", "\r", ""},
        LineCase{"name_upper_case", "Alice " + kSecret, "bad name"},
        LineCase{"name_of_33", std::string(33, 'n') + " " + kSecret, "bad name"},
        LineCase{"name_with_slash", "a/b " + kSecret, "bad name"},
        LineCase{"name_with_nul", std::string("a\0b ", 4) + kSecret, "bad name"},
        LineCase{"name_alone", "alice", "no secret"},
        LineCase{"secret_short", "alice " + kSecret.substr(1), "bad secret"},
        LineCase{"secret_long", "alice " + kSecret + "0", "bad secret"},
        LineCase{"secret_not_hex", "alice " + kSecret.substr(1) + "g", "bad secret"},
        LineCase{"secret_as_password", "alice hunter2", "bad secret"},
        LineCase{"ports_bad", "alice " + kSecret + " ports=tcp/0", "bad port list: bad port in \"tcp/0\""},
        LineCase{"ports_with_nul", "alice " + kSecret + std::string(" ports=ssh\0rdp", 14),
                 "bad port list: NUL byte"},
        LineCase{"ports_unknown", "alice " + kSecret + " ports=ftp", "bad port list: unknown entry \"ftp\""},
        LineCase{"ttl_zero", "alice " + kSecret + " ttl=0", "bad ttl"},
        LineCase{"ttl_below_least", "alice " + kSecret + " ttl=9", "bad ttl"},
        LineCase{"ttl_least", "alice " + kSecret + " ttl=10", ""},
        LineCase{"ttl_most", "alice " + kSecret + " ttl=86400", ""},
        LineCase{"ttl_above_most", "alice " + kSecret + " ttl=86401", "bad ttl"},
        LineCase{"ttl_leading_zero", "alice " + kSecret + " ttl=0600", "bad ttl"},
        LineCase{"ttl_empty", "alice " + kSecret + " ttl=", "bad ttl"},
        LineCase{"ttl_unit", "alice " + kSecret + " ttl=60s", "bad ttl"},
        LineCase{"ttl_huge", "alice " + kSecret + " ttl=4294967306", "bad ttl"},
        LineCase{"date_leap_day", "alice " + kSecret + " expires=2028-02-29", ""},
        LineCase{"date_leap_day_of_400", "alice " + kSecret + " expires=2000-02-29", ""},
        LineCase{"date_no_leap_day", "alice " + kSecret + " expires=2027-02-29", "bad date"},
        LineCase{"date_no_leap_day_of_100", "alice " + kSecret + " expires=2100-02-29", "bad date"},
        LineCase{"date_april_31", "alice " + kSecret + " expires=2027-04-31", "bad date"},
        LineCase{"date_month_13", "alice " + kSecret + " expires=2027-13-01", "bad date"},
        LineCase{"date_day_0", "alice " + kSecret + " expires=2027-01-00", "bad date"},
        LineCase{"date_before_1970", "alice " + kSecret + " expires=1969-12-31", "bad date"},
        LineCase{"date_short_digits", "alice " + kSecret + " expires=2027-1-5", "bad date"},
        LineCase{"date_slashes", "alice " + kSecret + " expires=2027/01/05", "bad date"},
        LineCase{"date_with_time", "alice " + kSecret + " expires=2027-01-05T00:00", "bad date"},
        LineCase{"date_signed", "alice " + kSecret + " expires=+027-01-05", "bad date"},
        LineCase{"unknown_field", "alice " + kSecret + " colour=red", "unknown field \"colour=red\""},
        LineCase{"field_without_value_sign", "alice " + kSecret + " ttl 600", "unknown field \"ttl\""},
        LineCase{"field_upper_case", "alice " + kSecret + " TTL=600", "unknown field \"TTL=600\""},
        LineCase{"disabled_with_value", "alice " + kSecret + " disabled=1", "unknown field \"disabled=1\""},
        LineCase{"trailing_comment", "alice " + kSecret + " # laptop", "unknown field \"#\""},
        LineCase{"field_repeated", "alice " + kSecret + " ttl=60 ttl=600", "field repeated: ttl="},
        LineCase{"disabled_twice", "alice " + kSecret + " disabled disabled", "field repeated: disabled"},
        LineCase{"name_repeated", "first " + kOtherSecret, "name repeated"}),
    CaseName());

// The text mixes CRLF ends with a last line that has none. ports=rdp,ssh comes back as tcp/22
// first, so FormatPortList writes its own order rather than the file's.
TEST(ReadKeysText, ReadsEveryField) {
  KeyRing ring;
  ReadKeysText("# team\r\nalice " + kSecret +
                   " ports=rdp,ssh ttl=3600 expires=2027-01-31\r\nbob " + kOtherSecret + " disabled",
               &ring, nullptr);
  ASSERT_EQ(2u, ring.Count());
  const TeamKey* alice = ring.Find("alice");
  ASSERT_NE(nullptr, alice);
  EXPECT_STREQ("alice", alice->name.text);
  EXPECT_EQ(0x00, alice->secret[0]);
  EXPECT_EQ(0x11, alice->secret[1]);
  EXPECT_EQ(0xff, alice->secret[31]);
  EXPECT_EQ("tcp/22,tcp/3389,udp/3389", FormatPortList(alice->ports));
  EXPECT_EQ(3600, alice->ttlCap);
  EXPECT_STREQ("2027-01-31", alice->expires);
  EXPECT_FALSE(alice->disabled);
  const TeamKey* bob = ring.Find("bob");
  ASSERT_NE(nullptr, bob);
  EXPECT_TRUE(bob->ports.EveryPort());
  // With no fields, a key has every port, ttlCap 0 and an empty expires, and it never expires,
  // even at INT64_MAX - 1.
  EXPECT_EQ(0, bob->ttlCap);
  EXPECT_STREQ("", bob->expires);
  EXPECT_FALSE(bob->ExpiredAt(INT64_MAX - 1));
  EXPECT_TRUE(bob->disabled);
  ASSERT_EQ(2u, ring.Names().size());
  EXPECT_STREQ("alice", ring.Names()[0].text);
  EXPECT_STREQ("bob", ring.Names()[1].text);
}

// The earlier line wins, so a line appended to the file cannot take over a
// key, and every later line of the name is reported.
TEST(ReadKeysText, TheFirstLineOfANameWins) {
  KeyRing ring;
  std::vector<KeyLineProblem> problems;
  ReadKeysText("alice " + kSecret + " ttl=60\nalice " + kOtherSecret + "\nalice " + kOtherSecret +
                   " ttl=600\n",
               &ring, &problems);
  ASSERT_NE(nullptr, ring.Find("alice"));
  EXPECT_EQ(0x00, ring.Find("alice")->secret[0]);
  EXPECT_EQ(60, ring.Find("alice")->ttlCap);
  // Each later line of the name becomes its own problem. The ring keeps the first line's secret
  // and ttl=60.
  ASSERT_EQ(2u, problems.size());
  EXPECT_EQ(2, problems[0].line);
  EXPECT_EQ(3, problems[1].line);
}

// A bad line before a good one of the same name does not take the name.
TEST(ReadKeysText, ABadLineTakesNoName) {
  KeyRing ring;
  ReadKeysText("alice " + kSecret + " ttl=1\nalice " + kOtherSecret + "\n", &ring, nullptr);
  ASSERT_NE(nullptr, ring.Find("alice"));
  EXPECT_EQ(0xee, ring.Find("alice")->secret[0]);
}

TEST(ReadKeysText, LineNumbersCountEveryLine) {
  std::vector<KeyLineProblem> problems;
  KeyRing ring;
  // The lines are: 1 empty, 2 a comment, 3 blank with CR, 4 "BAD" with a bad name, 5 good, and 6
  // "x y" with no final newline and a bad secret. Blank and comment lines still advance the count.
  ReadKeysText("\n# c\r\n\r\nBAD " + kSecret + "\r\nok " + kSecret + "\nx y", &ring, &problems);
  ASSERT_EQ(2u, problems.size());
  EXPECT_EQ(4, problems[0].line);
  EXPECT_EQ(6, problems[1].line);
  EXPECT_EQ("bad secret", problems[1].reason);
}

// Each read starts from an empty ring, so "alice" vanishes and empty text leaves both the count
// and Names empty.
TEST(ReadKeysText, ReplacesWhatTheRingHeld) {
  KeyRing ring;
  ReadKeysText("alice " + kSecret + "\n", &ring, nullptr);
  ReadKeysText("bob " + kSecret + "\n", &ring, nullptr);
  EXPECT_EQ(nullptr, ring.Find("alice"));
  EXPECT_NE(nullptr, ring.Find("bob"));
  ReadKeysText("", &ring, nullptr);
  EXPECT_EQ(0u, ring.Count());
  EXPECT_TRUE(ring.Names().empty());
}

// Find with a length compares exactly that many bytes. "alice-and-more" with 5 matches alice,
// while "alice" plus a NUL with length 6 does not, so a NUL is not taken as the end. A name of 33
// characters never matches.
TEST(KeyRing, FindsOnlyTheExactName) {
  KeyRing ring;
  ReadKeysText("alice " + kSecret + "\n" + std::string(32, 'z') + " " + kSecret + "\n", &ring, nullptr);
  EXPECT_NE(nullptr, ring.Find("alice", 5));
  EXPECT_NE(nullptr, ring.Find("alice-and-more", 5));
  EXPECT_EQ(nullptr, ring.Find("alic"));
  EXPECT_EQ(nullptr, ring.Find("alicex"));
  EXPECT_EQ(nullptr, ring.Find("Alice"));
  EXPECT_EQ(nullptr, ring.Find(""));
  EXPECT_EQ(nullptr, ring.Find(std::string("alice\0", 6).c_str(), 6));
  EXPECT_NE(nullptr, ring.Find(std::string(32, 'z').c_str()));
  EXPECT_EQ(nullptr, ring.Find(std::string(33, 'z').c_str()));
}

// Day 0 is the epoch's first day, and earlier days are negative. For example, 59 is 31 + 28 days
// before the first of March, and 10957 is 30 * 365 plus the 7 leap days in between.
TEST(DaysFromCivil, CountsFromTheEpoch) {
  EXPECT_EQ(0, DaysFromCivil(1970, 1, 1));
  EXPECT_EQ(-1, DaysFromCivil(1969, 12, 31));
  EXPECT_EQ(59, DaysFromCivil(1970, 3, 1));
  EXPECT_EQ(10957, DaysFromCivil(2000, 1, 1));
  EXPECT_EQ(11016, DaysFromCivil(2000, 2, 29));
  EXPECT_EQ(19675, DaysFromCivil(2023, 11, 14));  // 1700000000 is 2023-11-14 22:13:20 UTC
  EXPECT_EQ(24855, DaysFromCivil(2038, 1, 19));  // 2^31 seconds fall on it
  EXPECT_EQ(2932896, DaysFromCivil(9999, 12, 31));
}

// A key works through the whole of its expiry day, UTC, and not a second more.
TEST(ParseKeyExpiry, TheKeyWorksThroughItsLastDay) {
  int64_t at = 0;
  // ParseKeyExpiry returns the first second after the named day: day 19675 gives (19675 + 1) *
  // 86400 = 1700006400. ExpiredAt turns true from that second, so 1700006399 is the last good one.
  ASSERT_TRUE(ParseKeyExpiry("2023-11-14", 10, &at));
  EXPECT_EQ(1700006400, at);  // 2023-11-15 00:00:00 UTC
  TeamKey key;
  key.expiresAt = at;
  EXPECT_FALSE(key.ExpiredAt(1700000000));
  EXPECT_FALSE(key.ExpiredAt(1700006399));
  EXPECT_TRUE(key.ExpiredAt(1700006400));
  ASSERT_TRUE(ParseKeyExpiry("1970-01-01", 10, &at));
  EXPECT_EQ(86400, at);
  ASSERT_TRUE(ParseKeyExpiry("9999-12-31", 10, &at));
  EXPECT_EQ((2932896 + 1) * int64_t{86400}, at);
}

// FormatKeyLine writes the name and lowercase hex, then only the fields that differ from their
// defaults, in the order ports, ttl, expires, disabled. Secret byte i is i * 9, so byte 2 is 0x12.
TEST(FormatKeyLine, WritesWhatReadsBack) {
  TeamKey key;
  // Eight bytes include the NUL that ends "carol.w". The 11 bytes copied into expires below do the
  // same.
  memcpy(key.name.text, "carol.w", 8);
  for (size_t i = 0; i < sizeof key.secret; ++i) key.secret[i] = static_cast<uint8_t>(i * 9);
  std::string line;
  ASSERT_TRUE(FormatKeyLine(key, &line));
  EXPECT_EQ("carol.w 0009121b242d363f48515a636c757e879099a2abb4bdc6cfd8e1eaf3fc050e17\n", line);

  // ssh is written back as tcp/22 in the formatted line.
  ASSERT_TRUE(ParsePortList("ssh,udp/3389", &key.ports, nullptr));
  key.ttlCap = 900;
  memcpy(key.expires, "2027-06-30", 11);
  key.disabled = true;
  ASSERT_TRUE(FormatKeyLine(key, &line));
  EXPECT_EQ("carol.w 0009121b242d363f48515a636c757e879099a2abb4bdc6cfd8e1eaf3fc050e17 "
            "ports=tcp/22,udp/3389 ttl=900 expires=2027-06-30 disabled\n",
            line);
  KeyRing ring;
  std::vector<KeyLineProblem> problems;
  ReadKeysText(line, &ring, &problems);
  EXPECT_TRUE(problems.empty());
  const TeamKey* read = ring.Find("carol.w");
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(0, memcmp(key.secret, read->secret, sizeof key.secret));
  EXPECT_EQ(key.ports, read->ports);
  EXPECT_EQ(900, read->ttlCap);
  EXPECT_STREQ("2027-06-30", read->expires);
  EXPECT_TRUE(read->disabled);

  // The formatter refuses an upper-case name, just as the reader does.
  memcpy(key.name.text, "Carol", 6);
  EXPECT_FALSE(FormatKeyLine(key, &line));
}

struct RevokeCase {
  const char* name;
  std::string text;
  KeyRevocation outcome;
  std::string revised;
};

void PrintTo(const RevokeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class RevokeKeyTest : public ::testing::TestWithParam<RevokeCase> {};

// revised starts as "(untouched)", so each case shows whether RevokeKeyInText wrote it. Every case
// listed expects the input or an edited copy. Reading the result back checks that any alice still
// readable is disabled.
TEST_P(RevokeKeyTest, MarksOnlyTheKeysLines) {
  const RevokeCase& c = GetParam();
  std::string revised = "(untouched)";
  EXPECT_EQ(c.outcome, RevokeKeyInText(c.text, "alice", &revised));
  EXPECT_EQ(c.revised, revised);
  KeyRing ring;
  ReadKeysText(revised, &ring, nullptr);
  if (ring.Find("alice") != nullptr) {
    EXPECT_TRUE(ring.Find("alice")->disabled);
  }
}

const std::string kAlice = "alice " + kSecret;
const std::string kBob = "bob " + kOtherSecret;

// " disabled" is appended to every line whose first field is alice, even one that does not read as
// a key ("alice zz"). It goes after any trailing blanks and before a CR. All other bytes are kept.
// A text whose alice lines are already disabled gives kAlreadyDisabled unchanged, and names that
// merely resemble alice give kUnknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, RevokeKeyTest,
    ::testing::Values(
        RevokeCase{"lf_lines", kBob + "\n" + kAlice + " ttl=60\n# alice\n",
                   KeyRevocation::kRevoked, kBob + "\n" + kAlice + " ttl=60 disabled\n# alice\n"},
        RevokeCase{"cr_lf_lines", "# t\r\n" + kAlice + "\r\n" + kBob + "\r\n",
                   KeyRevocation::kRevoked, "# t\r\n" + kAlice + " disabled\r\n" + kBob + "\r\n"},
        RevokeCase{"last_line_without_end", kBob + "\n" + kAlice, KeyRevocation::kRevoked,
                   kBob + "\n" + kAlice + " disabled"},
        RevokeCase{"trailing_blanks_kept", kAlice + " \t\n", KeyRevocation::kRevoked,
                   kAlice + " \t disabled\n"},
        RevokeCase{"every_line_of_the_name", "alice zz\n" + kAlice + "\nalice " + kOtherSecret + "\n",
                   KeyRevocation::kRevoked,
                   "alice zz disabled\n" + kAlice + " disabled\nalice " + kOtherSecret + " disabled\n"},
        RevokeCase{"unknown_lines_kept_byte_for_byte",
                   "garbage \x01\xff line\n" + kAlice + "\n\n\n  # note\r\n",
                   KeyRevocation::kRevoked,
                   "garbage \x01\xff line\n" + kAlice + " disabled\n\n\n  # note\r\n"},
        RevokeCase{"already_disabled", kAlice + " disabled\n", KeyRevocation::kAlreadyDisabled,
                   kAlice + " disabled\n"},
        RevokeCase{"similar_names_untouched", "alice2 " + kSecret + "\nalic " + kSecret + "\n",
                   KeyRevocation::kUnknown, "alice2 " + kSecret + "\nalic " + kSecret + "\n"},
        RevokeCase{"only_a_bad_line", "alice zz\n", KeyRevocation::kUnknown, "alice zz\n"},
        RevokeCase{"empty_file", "", KeyRevocation::kUnknown, ""}),
    CaseName());

}  // namespace
