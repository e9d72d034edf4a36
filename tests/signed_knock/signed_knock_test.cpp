/*
 * Checks the signed knock text "DDK1 <action> <time> <nonce> <address> <mac>". FormatSignedKnock
 * writes it with a key; LooksLikeSignedKnock and ParseSignedKnock read it; CheckSignedKnock gives
 * a verdict on a received knock from two keys, a clock, a window in seconds and a ReplayCache.
 * Parsing is tested with one-field changes to a good knock, and checking with one expected verdict
 * per case. TestKeys and Sign tie every produced text to the reference keys in the shared vectors.
 */
#include "signed_knock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "knock_test_vectors.h"
#include "test_support.h"

namespace {

// Knocks made with the reference keys, their MACs computed apart from this
// code with Python's hmac.
const char kOpenKnock[] =
    "DDK1 open 1700000000 00112233445566778899aabbccddeeff 0.0.0.0 "
    "2afd4517a1c95720634ced6e57f8f3f15071ceb508d7c47bd1df7ed68b241c3a";
const char kCloseKnock[] =
    "DDK1 close 1700000000 ffeeddccbbaa99887766554433221100 203.0.113.7 "
    "4ec740d5517f77c6ffd432246e8cce7c29575ad3b7dc1b33bfbe8d6517d838fd";
// The clock for the checks equals the time in both reference knocks, so those knocks sit in the
// middle of the window.
const int64_t kNow = 1700000000;

// Both keys come from the shared hex vectors and are marked ready. A test that wants a key
// unusable clears its flag afterwards.
KnockKeys TestKeys() {
  KnockKeys keys;
  FromHex(kOpenKeyHex, keys.open, sizeof keys.open);
  FromHex(kCloseKeyHex, keys.close, sizeof keys.close);
  keys.openReady = keys.closeReady = true;
  return keys;
}

// Signs with the key that matches the action. On failure it returns a marker string, so a
// comparison fails visibly instead of reading an unfilled buffer.
std::string Sign(KnockAction action, int64_t time, const char* nonceHex, const char* address) {
  KnockKeys keys = TestKeys();
  uint8_t nonce[kKnockNonceBytes];
  FromHex(nonceHex, nonce, sizeof nonce);
  char text[200];
  bool made = FormatSignedKnock(action, time, nonce, address,
                                action == KnockAction::kOpen ? keys.open : keys.close, text,
                                sizeof text);
  return made ? text : "(not made)";
}

TEST(FormatSignedKnock, GivesTheIndependentlyComputedDatagrams) {
  EXPECT_EQ(kOpenKnock, Sign(KnockAction::kOpen, kNow, "00112233445566778899aabbccddeeff", "0.0.0.0"));
  EXPECT_EQ(kCloseKnock,
            Sign(KnockAction::kClose, kNow, "ffeeddccbbaa99887766554433221100", "203.0.113.7"));
}

// The worked example that the README gives to other implementers.
TEST(FormatSignedKnock, TheDocumentedExample) {
  const char password[] = "example-open-password-1";
  uint8_t key[kKnockKeyBytes];
  // The key is derived from the password with the open key's salt, so the expected text checks
  // derivation and signing together.
  ASSERT_TRUE(DeriveKnockKey(password, strlen(password), kOpenKeySalt, key));
  uint8_t nonce[kKnockNonceBytes];
  FromHex("4f1c0a9e2b7d4c3a8e6f5d1b0c9a7e2f", nonce, sizeof nonce);
  char text[200];
  ASSERT_TRUE(FormatSignedKnock(KnockAction::kOpen, 1767225600, nonce, "0.0.0.0", key, text, sizeof text));
  EXPECT_STREQ(
      "DDK1 open 1767225600 4f1c0a9e2b7d4c3a8e6f5d1b0c9a7e2f 0.0.0.0 "
      "57e58ae071665fce38bc838c2fe1c568d53806253b28b7c8e5919725aad680f9",
      text);
}

TEST(FormatSignedKnock, RefusesWhatItCannotWriteWhole) {
  KnockKeys keys = TestKeys();
  uint8_t nonce[kKnockNonceBytes] = {};
  char text[200];
  // A negative time, an octet above 255 and a host name are each refused.
  EXPECT_FALSE(FormatSignedKnock(KnockAction::kOpen, -1, nonce, "0.0.0.0", keys.open, text, sizeof text));
  EXPECT_FALSE(FormatSignedKnock(KnockAction::kOpen, kNow, nonce, "10.0.0.256", keys.open, text, sizeof text));
  EXPECT_FALSE(FormatSignedKnock(KnockAction::kOpen, kNow, nonce, "host", keys.open, text, sizeof text));
  // A buffer of the text's length plus its terminator is enough, and one byte less must fail.
  size_t whole = strlen(kOpenKnock) + 1;
  char exact[sizeof kOpenKnock];
  FromHex("00112233445566778899aabbccddeeff", nonce, sizeof nonce);
  EXPECT_TRUE(FormatSignedKnock(KnockAction::kOpen, kNow, nonce, "0.0.0.0", keys.open, exact, whole));
  EXPECT_STREQ(kOpenKnock, exact);
  EXPECT_FALSE(FormatSignedKnock(KnockAction::kOpen, kNow, nonce, "0.0.0.0", keys.open, exact, whole - 1));
  // After that refusal the buffer holds an empty string, not a cut-off knock.
  EXPECT_STREQ("", exact);
}

// The text with field i (0 to 5) replaced.
std::string WithField(const std::string& text, int i, const std::string& value) {
  // Skips i blanks to find where field i starts and ends it at the next blank or the end of the
  // text. An empty value therefore leaves two blanks side by side, and a value ending in a blank
  // adds a field. For example, field 2 is the time.
  size_t start = 0;
  for (int f = 0; f < i; ++f) start = text.find(' ', start) + 1;
  size_t end = text.find(' ', start);
  if (end == std::string::npos) end = text.size();
  return text.substr(0, start) + value + text.substr(end);
}

struct ParseCase {
  const char* name;
  std::string text;
  bool looksSigned;
  bool wellFormed;
};

class ParseSignedKnockTest : public ::testing::TestWithParam<ParseCase> {};

// The two answers can differ. LooksLikeSignedKnock only sorts a datagram as meant to be a signed
// knock, while ParseSignedKnock also needs every field to be valid.
TEST_P(ParseSignedKnockTest, SortsAndReads) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(c.looksSigned, LooksLikeSignedKnock(c.text.c_str()));
  SignedKnock knock;
  EXPECT_EQ(c.wellFormed, ParseSignedKnock(c.text.c_str(), &knock));
}

const std::string kOpen = kOpenKnock;

// A text looks signed when it starts with the upper-case magic and splits on single blanks into
// exactly six fields, even when a field is empty or bad. The double blank after "open" makes seven
// fields. Times of up to 20 digits parse, but 21 do not. The address must be dotted IPv4 with four
// parts from 0 to 255 and no leading zero. The nonce and the MAC must be lowercase hex of exact
// length.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSignedKnockTest,
    ::testing::Values(
        ParseCase{"open", kOpen, true, true},
        ParseCase{"close", kCloseKnock, true, true},
        ParseCase{"plain_password", "correct horse battery staple", false, false},
        ParseCase{"magic_alone", "DDK1", false, false},
        ParseCase{"magic_lower_case", "ddk1" + kOpen.substr(4), false, false},
        ParseCase{"five_fields", kOpen.substr(0, kOpen.rfind(' ')), false, false},
        ParseCase{"seven_fields", kOpen + " extra", false, false},
        ParseCase{"double_blank_is_seven_fields", WithField(kOpen, 1, "open "), false, false},
        ParseCase{"empty_field", WithField(kOpen, 2, ""), true, false},
        ParseCase{"action_unknown", WithField(kOpen, 1, "shut"), true, false},
        ParseCase{"action_upper_case", WithField(kOpen, 1, "OPEN"), true, false},
        ParseCase{"time_twenty_digits", WithField(kOpen, 2, std::string(20, '9')), true, true},
        ParseCase{"time_twenty_one_digits", WithField(kOpen, 2, std::string(21, '1')), true, false},
        ParseCase{"time_signed", WithField(kOpen, 2, "+1700000000"), true, false},
        ParseCase{"time_negative", WithField(kOpen, 2, "-5"), true, false},
        ParseCase{"nonce_short", WithField(kOpen, 3, std::string(31, 'a')), true, false},
        ParseCase{"nonce_long", WithField(kOpen, 3, std::string(33, 'a')), true, false},
        ParseCase{"nonce_upper_hex", WithField(kOpen, 3, std::string(32, 'A')), true, false},
        ParseCase{"nonce_not_hex", WithField(kOpen, 3, std::string(31, 'a') + "g"), true, false},
        ParseCase{"address_three_parts", WithField(kOpen, 4, "10.0.0"), true, false},
        ParseCase{"address_five_parts", WithField(kOpen, 4, "10.0.0.1.2"), true, false},
        ParseCase{"address_part_too_big", WithField(kOpen, 4, "10.0.0.256"), true, false},
        ParseCase{"address_leading_zero", WithField(kOpen, 4, "10.0.0.01"), true, false},
        ParseCase{"address_empty_part", WithField(kOpen, 4, "10..0.1"), true, false},
        ParseCase{"address_name", WithField(kOpen, 4, "localhost"), true, false},
        ParseCase{"address_highest", WithField(kOpen, 4, "255.255.255.255"), true, true},
        ParseCase{"mac_short", kOpen.substr(0, kOpen.size() - 1), true, false},
        ParseCase{"mac_upper_hex", WithField(kOpen, 5, std::string(64, 'F')), true, false},
        ParseCase{"tab_inside_a_field", WithField(kOpen, 1, "open\t"), true, false}),
    CaseName());

TEST(ParseSignedKnock, ReadsEveryField) {
  SignedKnock knock;
  ASSERT_TRUE(ParseSignedKnock(kCloseKnock, &knock));
  EXPECT_EQ(KnockAction::kClose, knock.action);
  EXPECT_EQ(kNow, knock.time);
  EXPECT_EQ(0xff, knock.nonce[0]);
  EXPECT_EQ(0x00, knock.nonce[15]);
  EXPECT_STREQ("203.0.113.7", knock.address);
  EXPECT_EQ(0x4e, knock.mac[0]);
  // signedLength leaves out the blank and the MAC's 64 hex digits, 65 characters in all, so the
  // MAC covers everything before the last blank.
  EXPECT_EQ(strlen(kCloseKnock) - 65, knock.signedLength);

  // Twenty nines exceed INT64_MAX yet parse, with the time clamped to INT64_MAX, unlike
  // ParseReplayLine, which refuses such a time.
  ASSERT_TRUE(ParseSignedKnock(WithField(kOpen, 2, std::string(20, '9')).c_str(), &knock));
  EXPECT_EQ(INT64_MAX, knock.time);
}

// ---- the check of a received knock ----

struct CheckCase {
  const char* name;
  std::string text;
  const char* sender;
  SignedKnockVerdict verdict;
  KnockAction action;  // when accepted
};

class CheckSignedKnockTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckSignedKnockTest, GivesTheVerdict) {
  const CheckCase& c = GetParam();
  ReplayCache cache;
  // Starts action at the opposite of the expected one, so an accepted case proves that
  // CheckSignedKnock wrote it.
  KnockAction action = c.action == KnockAction::kOpen ? KnockAction::kClose : KnockAction::kOpen;
  EXPECT_EQ(c.verdict, CheckSignedKnock(c.text.c_str(), c.sender, TestKeys(), kNow, 60, cache, &action));
  bool accepted = c.verdict == SignedKnockVerdict::kAccepted;
  EXPECT_EQ(accepted ? 1u : 0u, cache.Count()) << "only an accepted nonce is remembered";
  if (accepted) {
    EXPECT_EQ(c.action, action);
  }
}

// Every knock in the verdict cases shares this nonce. Each case gets a fresh cache, so the reuse
// does not make any of them replays.
const char kNonce[] = "0123456789abcdef0123456789abcdef";

// XORs one bit into the character from_end places before the end; from_end 0 hits the MAC's last
// hex digit.
std::string FlipBit(std::string text, size_t from_end, char bit) {
  text[text.size() - 1 - from_end] ^= bit;
  return text;
}

std::string OpenAt(int64_t time, const char* address = "0.0.0.0") {
  return Sign(KnockAction::kOpen, time, kNonce, address);
}

// An open knock whose MAC is right but made with the close key.
std::string OpenUnderCloseKey() {
  std::string text = OpenAt(kNow);
  // The last blank splits the signed text from the MAC. The text up to that blank is signed again
  // with the close key, and its MAC replaces the old one.
  size_t signedLength = text.rfind(' ');
  KnockKeys keys = TestKeys();
  uint8_t mac[kKnockMacBytes];
  ComputeKnockMac(keys.close, text.data(), signedLength, mac);
  text.resize(signedLength + 1);
  return text + ToHex(mac, sizeof mac);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSignedKnockTest,
    ::testing::Values(
        CheckCase{"open_any_address", OpenAt(kNow), "10.0.0.5", SignedKnockVerdict::kAccepted,
                  KnockAction::kOpen},
        CheckCase{"open_own_address", OpenAt(kNow, "10.0.0.5"), "10.0.0.5",
                  SignedKnockVerdict::kAccepted, KnockAction::kOpen},
        CheckCase{"close", Sign(KnockAction::kClose, kNow, kNonce, "0.0.0.0"), "10.0.0.5",
                  SignedKnockVerdict::kAccepted, KnockAction::kClose},
        CheckCase{"malformed", WithField(OpenAt(kNow), 1, "opens"), "10.0.0.5",
                  SignedKnockVerdict::kMalformed, KnockAction::kOpen},
        // "1" and "3" differ in one bit, so the MAC is still well formed.
        CheckCase{"mac_one_bit_off", FlipBit(OpenAt(kNow), 0, 0x02), "10.0.0.5",
                  SignedKnockVerdict::kBadSignature, KnockAction::kOpen},
        CheckCase{"signed_text_changed", WithField(OpenAt(kNow), 2, std::to_string(kNow + 1)),
                  "10.0.0.5", SignedKnockVerdict::kBadSignature, KnockAction::kOpen},
        // An open knock signed with the close key is not an open knock.
        CheckCase{"open_under_close_key", OpenUnderCloseKey(), "10.0.0.5",
                  SignedKnockVerdict::kBadSignature, KnockAction::kOpen},
        CheckCase{"late_just_inside", OpenAt(kNow - 60), "10.0.0.5", SignedKnockVerdict::kAccepted,
                  KnockAction::kOpen},
        CheckCase{"early_just_inside", OpenAt(kNow + 60), "10.0.0.5",
                  SignedKnockVerdict::kAccepted, KnockAction::kOpen},
        CheckCase{"late_one_second_out", OpenAt(kNow - 61), "10.0.0.5",
                  SignedKnockVerdict::kOutsideWindow, KnockAction::kOpen},
        CheckCase{"early_one_second_out", OpenAt(kNow + 61), "10.0.0.5",
                  SignedKnockVerdict::kOutsideWindow, KnockAction::kOpen},
        CheckCase{"time_far_beyond", OpenAt(INT64_MAX), "10.0.0.5",
                  SignedKnockVerdict::kOutsideWindow, KnockAction::kOpen},
        CheckCase{"another_address", OpenAt(kNow, "10.0.0.6"), "10.0.0.5",
                  SignedKnockVerdict::kOtherAddress, KnockAction::kOpen},
        // The window is checked before the address.
        CheckCase{"another_address_and_late", OpenAt(kNow - 61, "10.0.0.6"), "10.0.0.5",
                  SignedKnockVerdict::kOutsideWindow, KnockAction::kOpen}),
    CaseName());

TEST(CheckSignedKnock, SameNonceAgainIsReplayedEvenFromAnotherSender) {
  ReplayCache cache;
  KnockAction action;
  std::string knock = OpenAt(kNow);
  // Replays are found by nonce alone: a resend within the window from another sender is kReplayed,
  // and so is a close knock reusing the nonce.
  ASSERT_EQ(SignedKnockVerdict::kAccepted, CheckSignedKnock(knock.c_str(), "10.0.0.5", TestKeys(), kNow, 60, cache, &action));
  EXPECT_EQ(SignedKnockVerdict::kReplayed, CheckSignedKnock(knock.c_str(), "10.0.0.9", TestKeys(), kNow + 30, 60, cache, &action));
  std::string close = Sign(KnockAction::kClose, kNow, kNonce, "0.0.0.0");
  EXPECT_EQ(SignedKnockVerdict::kReplayed, CheckSignedKnock(close.c_str(), "10.0.0.5", TestKeys(), kNow, 60, cache, &action))
      << "a nonce is used once, whatever the action";
}

TEST(CheckSignedKnock, KeyNotReadyMatchesNothing) {
  ReplayCache cache;
  KnockAction action;
  KnockKeys keys = TestKeys();
  // With only openReady cleared, the open knock matches no key, while the close key still works.
  keys.openReady = false;
  EXPECT_EQ(SignedKnockVerdict::kBadSignature, CheckSignedKnock(OpenAt(kNow).c_str(), "10.0.0.5", keys, kNow, 60, cache, &action));
  std::string close = Sign(KnockAction::kClose, kNow, kNonce, "0.0.0.0");
  EXPECT_EQ(SignedKnockVerdict::kAccepted, CheckSignedKnock(close.c_str(), "10.0.0.5", keys, kNow, 60, cache, &action));
}

// With an address required, 0.0.0.0 is refused once the MAC and the time
// are good; a knock naming its sender still passes.
TEST(CheckSignedKnock, RequiredAddressRefusesAKnockForAnyAddress) {
  ReplayCache cache;
  KnockAction action;
  EXPECT_EQ(SignedKnockVerdict::kNoAddress,
            CheckSignedKnock(OpenAt(kNow).c_str(), "10.0.0.5", TestKeys(), kNow, 60, cache, &action, true));
  EXPECT_EQ(SignedKnockVerdict::kOutsideWindow,
            CheckSignedKnock(OpenAt(kNow - 61).c_str(), "10.0.0.5", TestKeys(), kNow, 60, cache, &action, true));
  EXPECT_EQ(SignedKnockVerdict::kOtherAddress,
            CheckSignedKnock(OpenAt(kNow, "10.0.0.6").c_str(), "10.0.0.5", TestKeys(), kNow, 60, cache, &action, true));
  // None of the three refusals stored the nonce, so the same nonce is accepted next.
  EXPECT_EQ(0u, cache.Count());
  EXPECT_EQ(SignedKnockVerdict::kAccepted,
            CheckSignedKnock(OpenAt(kNow, "10.0.0.5").c_str(), "10.0.0.5", TestKeys(), kNow, 60, cache, &action, true));
}

// A knock whose nonce the cache may have forgotten (the clock was set back)
// is refused, but not as a replay.
TEST(CheckSignedKnock, NonceNeverSeenIsNotCalledReplayedAfterTheClockWentBack) {
  ReplayCache cache;
  KnockAction action;
  // Accepting a knock at kNow+600 with a 60-second window moves the oldest time the cache covers
  // up to kNow+540. A nonce stamped at kNow can then no longer be told from one already forgotten.
  std::string later = Sign(KnockAction::kOpen, kNow + 600, "ffffffffffffffffffffffffffffffff", "0.0.0.0");
  ASSERT_EQ(SignedKnockVerdict::kAccepted,
            CheckSignedKnock(later.c_str(), "10.0.0.5", TestKeys(), kNow + 600, 60, cache, &action));
  EXPECT_EQ(SignedKnockVerdict::kOlderThanCovered,
            CheckSignedKnock(OpenAt(kNow).c_str(), "10.0.0.5", TestKeys(), kNow, 60, cache, &action));
}

// Pins each refusal's text word for word; the accepted verdict's text is not checked here.
TEST(SignedKnockVerdictText, NamesEveryRefusal) {
  EXPECT_STREQ("names no address", SignedKnockVerdictText(SignedKnockVerdict::kNoAddress));
  EXPECT_STREQ("too old to tell from a replay",
               SignedKnockVerdictText(SignedKnockVerdict::kOlderThanCovered));
  EXPECT_STREQ("malformed", SignedKnockVerdictText(SignedKnockVerdict::kMalformed));
  EXPECT_STREQ("bad signature", SignedKnockVerdictText(SignedKnockVerdict::kBadSignature));
  EXPECT_STREQ("outside the time window", SignedKnockVerdictText(SignedKnockVerdict::kOutsideWindow));
  EXPECT_STREQ("for another address", SignedKnockVerdictText(SignedKnockVerdict::kOtherAddress));
  EXPECT_STREQ("replayed", SignedKnockVerdictText(SignedKnockVerdict::kReplayed));
}

}  // namespace
