/*
 * Checks DecodeKnockPayload, which turns a received datagram into password text, and the exact
 * comparisons that IsOpenPassword and IsClosePassword make with the current settings. The decode
 * table fills the target with 'x' first, so the expected string shows exactly what was written.
 * Trailing blanks and line ends are dropped, leading and inner ones are kept, and a zero byte ends
 * the text. A 512-byte or empty payload gives no text. The last test joins the two parts: a close
 * password followed by a line feed decodes to text that matches only the close password.
 */
#include "knock_payload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings.h"
#include "settings_fields.h"
#include "test_support.h"

namespace {

struct DecodeCase {
  const char* name;
  std::string payload;
  bool produced;
  std::string text;
};

class DecodeKnockPayloadTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeKnockPayloadTest, DecodesAsSpecified) {
  const DecodeCase& c = GetParam();
  // 512 bytes, so the longest text that fits with its terminator is 511 bytes, matching the 511
  // and 512 byte cases.
  char target[512];
  memset(target, 'x', sizeof target);
  bool produced = DecodeKnockPayload(c.payload.data(), static_cast<int32_t>(c.payload.size()),
                                     target, sizeof target);
  EXPECT_EQ(c.produced, produced);
  EXPECT_EQ(c.text, std::string(target));
}

const std::string kPass = "abcdefghijklmnopQRS";

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeKnockPayloadTest,
    ::testing::Values(
        DecodeCase{"plain", kPass, true, kPass},
        DecodeCase{"crlf", kPass + "\r\n", true, kPass},
        DecodeCase{"trailing_blanks", kPass + " \t\r\n \t", true, kPass},
        DecodeCase{"leading_space_kept", " " + kPass, true, " " + kPass},
        DecodeCase{"inner_blanks_kept", "a b\tc", true, "a b\tc"},
        DecodeCase{"only_blanks", " \t\r\n", true, ""},
        DecodeCase{"zero_byte_ends_text", kPass + std::string(1, '\0') + "junk", true, kPass},
        DecodeCase{"blank_before_zero_stays", kPass + " " + std::string(1, '\0'), true,
                   kPass + " "},
        DecodeCase{"zero_then_blanks", kPass + std::string(1, '\0') + "  ", true, kPass},
        DecodeCase{"511_bytes", kPass + std::string(511 - kPass.size(), ' '), true, kPass},
        DecodeCase{"512_bytes", std::string(512, 'a'), false, ""},
        DecodeCase{"empty", "", false, ""}),
    CaseName());

// A null target, or a size of 0 or less, is refused without writing. A negative length with a
// usable target is also refused, but leaves an empty string behind.
TEST(DecodeKnockPayload, RejectsBadTargetsWithoutTouchingThem) {
  char target[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(DecodeKnockPayload("ab", 2, nullptr, 4));
  EXPECT_FALSE(DecodeKnockPayload("ab", 2, target, 0));
  EXPECT_FALSE(DecodeKnockPayload("ab", 2, target, -1));
  EXPECT_EQ('x', target[0]);
  EXPECT_FALSE(DecodeKnockPayload("ab", -3, target, 4));
  EXPECT_EQ('\0', target[0]);
}

// The length must be below the target size to leave room for the terminator: 4 bytes into 4 are
// refused, and 3 fit.
TEST(DecodeKnockPayload, LengthThatDoesNotFitBelowSizeGivesNoText) {
  char target[4];
  EXPECT_FALSE(DecodeKnockPayload("abcd", 4, target, 4));
  EXPECT_TRUE(DecodeKnockPayload("abc", 3, target, 4));
  EXPECT_STREQ("abc", target);
}

class PasswordMatchTest : public ::testing::Test {
 protected:
  DataFilesInTemp files;  // default settings in place
};

// The match is exact: case matters, nothing is trimmed, and empty or null text matches neither
// password.
TEST_F(PasswordMatchTest, ComparesExactlyWithTheCurrentPasswords) {
  EXPECT_TRUE(IsOpenPassword(kDefaultOpenPassword));
  EXPECT_FALSE(IsClosePassword(kDefaultOpenPassword));
  EXPECT_TRUE(IsClosePassword(kDefaultClosePassword));
  EXPECT_FALSE(IsOpenPassword(kDefaultClosePassword));

  std::string upper = kDefaultOpenPassword;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(IsOpenPassword(upper.c_str()));
  EXPECT_FALSE(IsOpenPassword((std::string(" ") + kDefaultOpenPassword).c_str()));
  EXPECT_FALSE(IsOpenPassword(""));
  EXPECT_FALSE(IsOpenPassword(nullptr));
  EXPECT_FALSE(IsClosePassword(nullptr));
}

// A committed password is compared from the next call on, with no refresh in between.
TEST_F(PasswordMatchTest, NewPasswordTakesEffectAtTheNextComparison) {
  SettingsRecord s = SnapshotSettings();
  strcpy(s.Password, "fresh-open-password-1");
  CommitSettings(s);
  EXPECT_TRUE(IsOpenPassword("fresh-open-password-1"));
  EXPECT_FALSE(IsOpenPassword(kDefaultOpenPassword));
}

TEST_F(PasswordMatchTest, DecodedCloseKnockWithLineFeedMatchesClose) {
  std::string datagram = std::string(kDefaultClosePassword) + "\n";
  char text[512];
  ASSERT_TRUE(DecodeKnockPayload(datagram.data(), static_cast<int32_t>(datagram.size()), text,
                                 sizeof text));
  EXPECT_TRUE(IsClosePassword(text));
  EXPECT_FALSE(IsOpenPassword(text));
}

}  // namespace
