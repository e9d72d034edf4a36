/*
 * Checks named knocks: seven blank-separated fields (magic, key name, action, time, nonce,
 * address, MAC) that FormatNamedKnock signs with a key's secret. ParseNamedKnock and
 * LooksLikeNamedKnock read and sort such texts. CheckNamedKnock verifies one against a KeyRing,
 * the current time, a 60-second window and per-key replay caches, filling a NamedKnockAdmission.
 * The fixture keeps the ring and caches across calls within a test, so a sequence of calls shows
 * replay and reload behaviour. NamedKnockVerdictText turns each verdict into log text.
 */
#include "named_knock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "knock_test_vectors.h"
#include "named_knock_vectors.h"
#include "test_support.h"

namespace {

// kNow is 19675 * 86400 + 80000, inside day 19675; the expiry cases below rely on that.
const int64_t kNow = 1700000000;  // 2023-11-14 22:13:20 UTC
const char kNonce[] = "00112233445566778899aabbccddeeff";

// Wrapping the array in a struct lets Secret return it by value. The returned temporary lives to
// the end of the full expression, long enough for FormatNamedKnock to read .bytes.
struct KeyBytes {
  uint8_t bytes[kKnockKeyBytes];
};

KeyBytes Secret(const char* hex) {
  KeyBytes secret;
  FromHex(hex, secret.bytes, sizeof secret.bytes);
  return secret;
}

// Returns "(not made)" when FormatNamedKnock refuses, text that no datagram can equal. 300 bytes
// holds every reference datagram.
std::string Sign(const char* name, const char* secretHex, KnockAction action, int64_t time,
                 const char* nonceHex, const char* address) {
  uint8_t nonce[kKnockNonceBytes];
  FromHex(nonceHex, nonce, sizeof nonce);
  char text[300];
  bool made = FormatNamedKnock(name, action, time, nonce, address, Secret(secretHex).bytes, text,
                               sizeof text);
  return made ? text : "(not made)";
}

// Each reference datagram must be reproduced exactly, including an IPv6 address, "::" and a
// 32-character name.
TEST(FormatNamedKnock, GivesTheIndependentlyComputedDatagrams) {
  EXPECT_EQ(kAliceOpen, Sign("alice", kAliceSecretHex, KnockAction::kOpen, kNow, kNonce, "0.0.0.0"));
  EXPECT_EQ(kBobClose, Sign("bob.ops-2", kBobSecretHex, KnockAction::kClose, kNow,
                            "ffeeddccbbaa99887766554433221100", "203.0.113.7"));
  EXPECT_EQ(kAliceOpenIPv6, Sign("alice", kAliceSecretHex, KnockAction::kOpen, kNow + 30,
                                 "0f0e0d0c0b0a09080706050403020100", "2001:db8::7"));
  EXPECT_EQ(kLongNameOpen, Sign(std::string(32, 'a').c_str(), kBobSecretHex, KnockAction::kOpen,
                                1767225600, "4f1c0a9e2b7d4c3a8e6f5d1b0c9a7e2f", "::"));
}

// The formatter refuses what the parser would refuse: a name that is upper case, empty, holds a
// blank or slash, or runs to 33 characters, a negative time, and an upper-case or IPv4-mapped IPv6
// address.
TEST(FormatNamedKnock, RefusesWhatItCannotWriteWhole) {
  const char* refused[] = {"Alice", "", "a b", "a/b"};
  for (const char* name : refused)
    EXPECT_EQ("(not made)", Sign(name, kAliceSecretHex, KnockAction::kOpen, kNow, kNonce, "0.0.0.0"))
        << name;
  EXPECT_EQ("(not made)", Sign(std::string(33, 'a').c_str(), kAliceSecretHex, KnockAction::kOpen,
                               kNow, kNonce, "0.0.0.0"));
  EXPECT_EQ("(not made)", Sign("alice", kAliceSecretHex, KnockAction::kOpen, -1, kNonce, "0.0.0.0"));
  EXPECT_EQ("(not made)", Sign("alice", kAliceSecretHex, KnockAction::kOpen, kNow, kNonce, "2001:DB8::7"));
  EXPECT_EQ("(not made)",
            Sign("alice", kAliceSecretHex, KnockAction::kOpen, kNow, kNonce, "::ffff:10.0.0.1"));
  uint8_t nonce[kKnockNonceBytes];
  FromHex(kNonce, nonce, sizeof nonce);
  // sizeof kAliceOpen counts the text and its NUL, so this is the smallest buffer that works. One
  // byte less fails and leaves an empty string behind.
  char exact[sizeof kAliceOpen];
  EXPECT_TRUE(FormatNamedKnock("alice", KnockAction::kOpen, kNow, nonce, "0.0.0.0",
                               Secret(kAliceSecretHex).bytes, exact, sizeof exact));
  EXPECT_STREQ(kAliceOpen, exact);
  EXPECT_FALSE(FormatNamedKnock("alice", KnockAction::kOpen, kNow, nonce, "0.0.0.0",
                                Secret(kAliceSecretHex).bytes, exact, sizeof exact - 1));
  EXPECT_STREQ("", exact);
}

// The text with field i (0 to 6) replaced.
std::string WithField(const std::string& text, int i, const std::string& value) {
  size_t start = 0;
  // Skips i blanks to reach field i. The last field, the MAC, has no blank after it, so its end
  // falls back to the text's size.
  for (int f = 0; f < i; ++f) start = text.find(' ', start) + 1;
  size_t end = text.find(' ', start);
  if (end == std::string::npos) end = text.size();
  return text.substr(0, start) + value + text.substr(end);
}

struct ParseCase {
  const char* name;
  std::string text;
  bool looksNamed;
  bool wellFormed;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseNamedKnockTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNamedKnockTest, SortsAndReads) {
  const ParseCase& c = GetParam();
  // LooksLikeNamedKnock sorts by shape alone, while ParseNamedKnock checks every field.
  EXPECT_EQ(c.looksNamed, LooksLikeNamedKnock(c.text.c_str()));
  NamedKnock knock;
  EXPECT_EQ(c.wellFormed, ParseNamedKnock(c.text.c_str(), &knock));
}

const std::string kOpen = kAliceOpen;

// Seven fields led by the right magic look named even when one is empty (name_empty), but a
// doubled blank inside a field makes eight, and they do not. Text led by DDK1 or a lower-case
// magic is not named. In name_with_nul, c_str() ends at the NUL, so only two fields are seen.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNamedKnockTest,
    ::testing::Values(
        ParseCase{"open", kOpen, true, true},
        ParseCase{"close", kBobClose, true, true},
        ParseCase{"ipv6", kAliceOpenIPv6, true, true},
        ParseCase{"long_name_no_address", kLongNameOpen, true, true},
        ParseCase{"plain_password", "correct horse battery staple", false, false},
        ParseCase{"ddk1_of_seven_fields", "DDK1" + kOpen.substr(4), false, false},
        ParseCase{"magic_lower_case", "ddk2" + kOpen.substr(4), false, false},
        ParseCase{"six_fields", kOpen.substr(0, kOpen.rfind(' ')), false, false},
        ParseCase{"eight_fields", kOpen + " extra", false, false},
        ParseCase{"double_blank", WithField(kOpen, 1, "alice "), false, false},
        ParseCase{"name_empty", WithField(kOpen, 1, ""), true, false},
        ParseCase{"name_upper_case", WithField(kOpen, 1, "Alice"), true, false},
        ParseCase{"name_of_33", WithField(kOpen, 1, std::string(33, 'a')), true, false},
        ParseCase{"name_with_tab", WithField(kOpen, 1, "al\tice"), true, false},
        ParseCase{"name_with_nul", WithField(kOpen, 1, std::string("al\0ce", 5)), false, false},
        ParseCase{"action_unknown", WithField(kOpen, 2, "shut"), true, false},
        ParseCase{"action_upper_case", WithField(kOpen, 2, "OPEN"), true, false},
        ParseCase{"time_negative", WithField(kOpen, 3, "-5"), true, false},
        ParseCase{"time_twenty_one_digits", WithField(kOpen, 3, std::string(21, '1')), true, false},
        ParseCase{"nonce_short", WithField(kOpen, 4, std::string(31, 'a')), true, false},
        ParseCase{"nonce_upper_hex", WithField(kOpen, 4, std::string(32, 'A')), true, false},
        ParseCase{"address_leading_zero", WithField(kOpen, 5, "10.0.0.01"), true, false},
        ParseCase{"address_ipv6_upper_case", WithField(kOpen, 5, "2001:DB8::7"), true, false},
        ParseCase{"address_ipv6_not_shortest", WithField(kOpen, 5, "2001:db8:0:0:0:0:0:7"), true, false},
        ParseCase{"address_mapped", WithField(kOpen, 5, "::ffff:10.0.0.1"), true, false},
        ParseCase{"address_name", WithField(kOpen, 5, "localhost"), true, false},
        ParseCase{"mac_short", kOpen.substr(0, kOpen.size() - 1), true, false},
        ParseCase{"mac_upper_hex", WithField(kOpen, 6, std::string(64, 'F')), true, false}),
    CaseName());

TEST(ParseNamedKnock, ReadsEveryField) {
  NamedKnock knock;
  ASSERT_TRUE(ParseNamedKnock(kBobClose, &knock));
  EXPECT_STREQ("bob.ops-2", knock.name.text);
  EXPECT_EQ(KnockAction::kClose, knock.action);
  EXPECT_EQ(kNow, knock.time);
  EXPECT_EQ(0xff, knock.nonce[0]);
  EXPECT_EQ(0x00, knock.nonce[15]);
  EXPECT_STREQ("203.0.113.7", knock.address);
  EXPECT_EQ(0xe7, knock.mac[0]);
  // The signed part is everything before the last blank and the 64 hex digits of the MAC, hence
  // the length minus 65.
  EXPECT_EQ(strlen(kBobClose) - 65, knock.signedLength);
}

// A ring of four keys: alice (ports, TTL cap), bob.ops-2 (every port),
// carol (disabled) and dave (expired the day before kNow).
class CheckNamedKnockTest : public ::testing::Test {
 protected:
  // carol shares alice's secret, and dave and erin share bob's, so knocks can be signed correctly
  // under their names. erin expires on kNow's own day and still works at kNow.
  CheckNamedKnockTest() {
    ReadKeysText(std::string("alice ") + kAliceSecretHex + " ports=rdp ttl=600\n" +
                     "bob.ops-2 " + kBobSecretHex + "\n" +
                     "carol " + kAliceSecretHex + " disabled\n" +
                     "dave " + kBobSecretHex + " expires=2023-11-13\n" +
                     "erin " + kBobSecretHex + " expires=2023-11-14\n",
                 &ring_, nullptr);
  }

  // Uses a 60-second window. admission_ is reset on each call, so its key names only this call's
  // key, while ring_ and caches_ carry over to the next call.
  SignedKnockVerdict Check(const std::string& text, const char* sender = "198.51.100.4",
                           int64_t now = kNow, bool requireAddress = false) {
    admission_ = NamedKnockAdmission{};
    return CheckNamedKnock(text.c_str(), sender, ring_, now, 60, caches_, &admission_,
                           requireAddress);
  }

  KeyRing ring_;
  KeyReplayCaches caches_;
  NamedKnockAdmission admission_{};
};

TEST_F(CheckNamedKnockTest, AdmitsWithTheKeysPortsAndTtlCap) {
  ASSERT_EQ(SignedKnockVerdict::kAccepted, Check(kAliceOpen));
  EXPECT_STREQ("alice", admission_.key.text);
  EXPECT_EQ(KnockAction::kOpen, admission_.action);
  // alice's ports=rdp reaches the admission as both tcp and udp 3389, and ttl=600 becomes the cap.
  EXPECT_EQ("tcp/3389,udp/3389", FormatPortList(admission_.ports));
  EXPECT_EQ(600, admission_.ttlCap);

  ASSERT_EQ(SignedKnockVerdict::kAccepted, Check(kBobClose, "203.0.113.7"));
  EXPECT_STREQ("bob.ops-2", admission_.key.text);
  EXPECT_EQ(KnockAction::kClose, admission_.action);
  EXPECT_TRUE(admission_.ports.EveryPort());
  // A key line with no fields admits every port with a ttlCap of 0.
  EXPECT_EQ(0, admission_.ttlCap);
}

struct VerdictCase {
  const char* name;
  std::string text;
  const char* sender;
  int64_t now;
  bool requireAddress;
  SignedKnockVerdict verdict;
  const char* key;  // the key named for the log, empty when none
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class CheckNamedKnockVerdicts : public CheckNamedKnockTest,
                                public ::testing::WithParamInterface<VerdictCase> {};

// Each case is built to fail at one check. key stays empty when the text does not parse or names
// no key in the ring.
TEST_P(CheckNamedKnockVerdicts, RefusesInTheOrderChecked) {
  const VerdictCase& c = GetParam();
  EXPECT_EQ(c.verdict, Check(c.text, c.sender, c.now, c.requireAddress));
  EXPECT_STREQ(c.key, admission_.key.text);
}

const char kAny[] = "0.0.0.0";
const char kFrom[] = "198.51.100.4";

std::string AliceSigned(const char* name, int64_t time, const char* address = kAny) {
  return Sign(name, kAliceSecretHex, KnockAction::kOpen, time, kNonce, address);
}
std::string BobSigned(const char* name, int64_t time, const char* address = kAny) {
  return Sign(name, kBobSecretHex, KnockAction::kOpen, time, kNonce, address);
}

// dave expires the day before day 19675, so ExpiredAt holds from (19674 + 1) * 86400 = 1699920000,
// and 1699919999 is its last accepted second. The window is inclusive: kNow - 60 passes, kNow - 61
// and kNow + 61 fail. A named address must equal the sender whether or not one is required.
// "ALICE" fails parsing before any lookup.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckNamedKnockVerdicts,
    ::testing::Values(
        VerdictCase{"malformed", WithField(kAliceOpen, 4, "xyz"), kFrom, kNow, false,
                    SignedKnockVerdict::kMalformed, ""},
        VerdictCase{"unknown_key", AliceSigned("zoe", kNow), kFrom, kNow, false,
                    SignedKnockVerdict::kUnknownKey, ""},
        VerdictCase{"name_differs_in_case_only", WithField(kAliceOpen, 1, "ALICE"), kFrom, kNow,
                    false, SignedKnockVerdict::kMalformed, ""},
        VerdictCase{"mac_altered", WithField(kAliceOpen, 6, std::string(64, '0')), kFrom, kNow,
                    false, SignedKnockVerdict::kBadSignature, "alice"},
        VerdictCase{"signed_with_another_key", BobSigned("alice", kNow), kFrom, kNow, false,
                    SignedKnockVerdict::kBadSignature, "alice"},
        // The name is signed: moving a knock to another key's name breaks it.
        VerdictCase{"name_changed", WithField(kAliceOpen, 1, "carol"), kFrom, kNow, false,
                    SignedKnockVerdict::kBadSignature, "carol"},
        VerdictCase{"action_changed", WithField(kAliceOpen, 2, "close"), kFrom, kNow, false,
                    SignedKnockVerdict::kBadSignature, "alice"},
        VerdictCase{"disabled", AliceSigned("carol", kNow), kFrom, kNow, false,
                    SignedKnockVerdict::kKeyDisabled, "carol"},
        // Only a knock signed with the key hears of its state.
        VerdictCase{"disabled_but_forged", BobSigned("carol", kNow), kFrom, kNow, false,
                    SignedKnockVerdict::kBadSignature, "carol"},
        VerdictCase{"expired", BobSigned("dave", kNow), kFrom, kNow, false,
                    SignedKnockVerdict::kKeyExpired, "dave"},
        VerdictCase{"expired_at_the_first_second_after", BobSigned("dave", 1699920000), kFrom,
                    1699920000, false, SignedKnockVerdict::kKeyExpired, "dave"},
        VerdictCase{"valid_at_the_last_second_of_its_day", BobSigned("dave", 1699919999), kFrom,
                    1699919999, false, SignedKnockVerdict::kAccepted, "dave"},
        VerdictCase{"valid_through_its_expiry_day", BobSigned("erin", kNow), kFrom, kNow, false,
                    SignedKnockVerdict::kAccepted, "erin"},
        VerdictCase{"window_edge", AliceSigned("alice", kNow - 60), kFrom, kNow, false,
                    SignedKnockVerdict::kAccepted, "alice"},
        VerdictCase{"outside_window_before", AliceSigned("alice", kNow - 61), kFrom, kNow, false,
                    SignedKnockVerdict::kOutsideWindow, "alice"},
        VerdictCase{"outside_window_after", AliceSigned("alice", kNow + 61), kFrom, kNow, false,
                    SignedKnockVerdict::kOutsideWindow, "alice"},
        VerdictCase{"no_address_while_required", AliceSigned("alice", kNow), kFrom, kNow, true,
                    SignedKnockVerdict::kNoAddress, "alice"},
        VerdictCase{"no_ipv6_address_while_required", AliceSigned("alice", kNow, "::"), kFrom,
                    kNow, true, SignedKnockVerdict::kNoAddress, "alice"},
        VerdictCase{"named_address_while_required", AliceSigned("alice", kNow, kFrom), kFrom, kNow,
                    true, SignedKnockVerdict::kAccepted, "alice"},
        VerdictCase{"other_address", AliceSigned("alice", kNow, "198.51.100.5"), kFrom, kNow,
                    false, SignedKnockVerdict::kOtherAddress, "alice"},
        VerdictCase{"ipv6_sender", kAliceOpenIPv6, "2001:db8::7", kNow, true,
                    SignedKnockVerdict::kAccepted, "alice"},
        VerdictCase{"ipv6_other_sender", kAliceOpenIPv6, "2001:db8::8", kNow, false,
                    SignedKnockVerdict::kOtherAddress, "alice"}),
    CaseName());

// Each key has its own nonces: the same nonce under two keys is two knocks,
// the same under one key is a replay, and a refusal takes no nonce.
TEST_F(CheckNamedKnockTest, NoncesAreRememberedPerKey) {
  std::string alice = AliceSigned("alice", kNow);
  std::string bob = BobSigned("bob.ops-2", kNow);
  // The refusal for lacking an address takes no nonce, so the same datagram is accepted next.
  EXPECT_EQ(SignedKnockVerdict::kNoAddress, Check(alice, kFrom, kNow, true));
  EXPECT_EQ(SignedKnockVerdict::kAccepted, Check(alice));
  EXPECT_EQ(SignedKnockVerdict::kAccepted, Check(bob));
  EXPECT_EQ(SignedKnockVerdict::kReplayed, Check(alice));
  EXPECT_STREQ("alice", admission_.key.text);
  // Another sender and a later time do not help, because a nonce is remembered per key regardless
  // of them.
  EXPECT_EQ(SignedKnockVerdict::kReplayed, Check(bob, "203.0.113.9", kNow + 5));
  // Each key's cache holds one nonce, and Entries shows one cache per key.
  EXPECT_EQ(1u, caches_.For(ring_.Find("alice")->name).Count());
  EXPECT_EQ(1u, caches_.For(ring_.Find("bob.ops-2")->name).Count());
  EXPECT_EQ(2u, caches_.Entries().size());
}

// A key taken out of the file and put back still knows its nonces.
TEST_F(CheckNamedKnockTest, AKeyPutBackKeepsItsNonces) {
  std::string alice = AliceSigned("alice", kNow);
  ASSERT_EQ(SignedKnockVerdict::kAccepted, Check(alice));
  // Reloading the ring drops alice, so the knock's key is unknown. caches_ lives apart from ring_,
  // so once alice is put back the nonce is still known.
  ReadKeysText(std::string("bob.ops-2 ") + kBobSecretHex + "\n", &ring_, nullptr);
  EXPECT_EQ(SignedKnockVerdict::kUnknownKey, Check(alice));
  ReadKeysText(std::string("alice ") + kAliceSecretHex + "\n", &ring_, nullptr);
  EXPECT_EQ(SignedKnockVerdict::kReplayed, Check(alice));
}

// Verdicts reached before a key is found take a null key and name none. All later ones name the
// key.
TEST(NamedKnockVerdictText, NamesTheKeyOnceFound) {
  struct Case {
    SignedKnockVerdict verdict;
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {SignedKnockVerdict::kMalformed, nullptr, "malformed"},
      {SignedKnockVerdict::kUnknownKey, nullptr, "unknown key"},
      {SignedKnockVerdict::kKeyDisabled, "carol", "key carol disabled"},
      {SignedKnockVerdict::kKeyExpired, "dave", "key dave expired"},
      {SignedKnockVerdict::kBadSignature, "alice", "key alice: bad signature"},
      {SignedKnockVerdict::kOutsideWindow, "alice", "key alice: outside the time window"},
      {SignedKnockVerdict::kNoAddress, "alice", "key alice: names no address"},
      {SignedKnockVerdict::kOtherAddress, "alice", "key alice: for another address"},
      {SignedKnockVerdict::kReplayed, "alice", "key alice: replayed"},
      {SignedKnockVerdict::kOlderThanCovered, "alice", "key alice: too old to tell from a replay"},
  };
  for (const Case& c : cases) {
    char text[kNamedVerdictTextSize];
    NamedKnockVerdictText(c.verdict, c.key, text, sizeof text);
    EXPECT_STREQ(c.text, text);
  }
  // kNamedVerdictTextSize must hold the longest text, with a 32-character name and its NUL.
  // Equality shows that nothing was cut.
  char longest[kNamedVerdictTextSize];
  std::string name(32, 'n');
  NamedKnockVerdictText(SignedKnockVerdict::kOlderThanCovered, name.c_str(), longest, sizeof longest);
  EXPECT_EQ("key " + name + ": too old to tell from a replay", longest);
}

}  // namespace
