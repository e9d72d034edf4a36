/*
 * Checks the knock crypto functions against fixed expected values. DeriveKnockKey turns password
 * bytes and a salt into a kKnockKeyBytes key, and ComputeKnockMac produces a kKnockMacBytes MAC of
 * a data text under such a key. KnockMacsEqual is probed bit by bit, and FillRandomBytes is
 * checked for output that changes between draws.
 */
#include "knock_crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "knock_test_vectors.h"
#include "test_support.h"

namespace {

// The expected values were computed apart from this code, with Python's
// hashlib.pbkdf2_hmac and hmac.

struct DeriveCase {
  const char* name;
  std::string password;
  const char* salt;
  const char* key;
};

class DeriveKnockKeyTest : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveKnockKeyTest, MatchesIndependentValue) {
  const DeriveCase& c = GetParam();
  uint8_t key[kKnockKeyBytes];
  // The password goes in as pointer and size, so bytes of any value, not only text, are hashed.
  ASSERT_TRUE(DeriveKnockKey(c.password.data(), c.password.size(), c.salt, key));
  EXPECT_EQ(c.key, ToHex(key, sizeof key));
}

// Returns the 255 byte values 1 through 255, each once and in rising order.
std::string EveryByteButZero() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeriveKnockKeyTest,
    ::testing::Values(
        DeriveCase{"open", "correct horse battery staple", "DDK1 open", kOpenKeyHex},
        DeriveCase{"close", "Tr0ub4dor&3 close phrase", "DDK1 close", kCloseKeyHex},
        // 255 bytes, most of them above 127: the password is bytes, not text.
        DeriveCase{"every_byte", EveryByteButZero(), "DDK1 open",
                   "3b44e9adb39314eacc05066d2380761b427439f0a21a6cfaf4bb499c652a02c7"}),
    CaseName());

struct MacCase {
  const char* name;
  const char* key;
  std::string data;
  const char* mac;
};

class ComputeKnockMacTest : public ::testing::TestWithParam<MacCase> {};

TEST_P(ComputeKnockMacTest, MatchesIndependentValue) {
  const MacCase& c = GetParam();
  uint8_t key[kKnockKeyBytes];
  // FromHex reads exactly 2 * sizeof key hex digits from the reference text.
  FromHex(c.key, key, sizeof key);
  uint8_t mac[kKnockMacBytes];
  // The "empty" case shows that zero bytes of data still yield a full MAC.
  ASSERT_TRUE(ComputeKnockMac(key, c.data.data(), c.data.size(), mac));
  EXPECT_EQ(c.mac, ToHex(mac, sizeof mac));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeKnockMacTest,
    ::testing::Values(
        MacCase{"open_knock", kOpenKeyHex,
                "DDK1 open 1700000000 00112233445566778899aabbccddeeff 0.0.0.0",
                "2afd4517a1c95720634ced6e57f8f3f15071ceb508d7c47bd1df7ed68b241c3a"},
        MacCase{"close_knock", kCloseKeyHex,
                "DDK1 close 1700000000 ffeeddccbbaa99887766554433221100 203.0.113.7",
                "4ec740d5517f77c6ffd432246e8cce7c29575ad3b7dc1b33bfbe8d6517d838fd"},
        MacCase{"empty", kOpenKeyHex, "",
                "60a079f4d780956257a9fab42546afbbd9ce737465ee8d271b02974025cc612c"}),
    CaseName());

TEST(KnockMacsEqual, EqualOnlyWhenEveryByteIs) {
  uint8_t a[kKnockMacBytes], b[kKnockMacBytes];
  for (size_t i = 0; i < kKnockMacBytes; ++i) a[i] = b[i] = static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(KnockMacsEqual(a, b));
  // Each of the eight bits of the first, a middle and the last byte is flipped alone and restored
  // afterwards. A comparison that skipped any of those positions or stopped early would then
  // report equal.
  for (size_t at : {size_t{0}, size_t{13}, kKnockMacBytes - 1}) {
    // bit runs 1, 2, ... 128, and the uint8_t cast turns 256 into 0, which ends the loop after
    // eight passes.
    for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
      b[at] ^= bit;
      EXPECT_FALSE(KnockMacsEqual(a, b)) << "byte " << at << " bit " << int(bit);
      b[at] ^= bit;
    }
  }
}

// Two draws of 16 bytes agree by chance once in 2^128; a stuck source would
// repeat, and one that fills nothing would leave the zeros.
TEST(FillRandomBytes, DrawsDiffer) {
  uint8_t first[16] = {}, second[16] = {};
  ASSERT_TRUE(FillRandomBytes(first, sizeof first));
  ASSERT_TRUE(FillRandomBytes(second, sizeof second));
  EXPECT_NE(0, memcmp(first, second, sizeof first));
  const uint8_t zeros[16] = {};
  EXPECT_NE(0, memcmp(first, zeros, sizeof first));
}

}  // namespace
