/*
 * Checks the knock crypto: DeriveKnockKey and ComputeKnockMac against fixed hex values,
 * KnockMacsEqual against every single-bit change at chosen bytes, and FillRandomBytes by two
 * draws. Both value tables go through Hex, so a byte-order or case mistake fails the comparison.
 * The MAC cases use keys from the derivation cases, which ties the two tables together.
 */
#include "knock_crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace {

// The expected values were computed apart from this code, with Python's
// hashlib.pbkdf2_hmac and hmac.
std::string Hex(const uint8_t* bytes, size_t size) {
  // Each byte becomes two lower-case digits, high half first, e.g. 0xa5 gives "a5".
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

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
  // The explicit size lets the password hold any bytes, whatever their values.
  ASSERT_TRUE(DeriveKnockKey(c.password.data(), c.password.size(), c.salt, key));
  EXPECT_EQ(c.key, Hex(key, sizeof key));
}

std::string EveryByteButZero() {
  std::string bytes;
  // 255 characters with byte values 1 through 255, most of them above 127 as signed char.
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeriveKnockKeyTest,
    ::testing::Values(
        DeriveCase{"open", "correct horse battery staple", "DDK1 open",
                   "5e2e270ef3f5ac764b606f44b94a40a40e83383f5f982b42cc9316eee42f3c2c"},
        DeriveCase{"close", "Tr0ub4dor&3 close phrase", "DDK1 close",
                   "9b4d53e824ff3f36cb67f6782cb937a6e566e49de4fe0f64b9008a7a09a49e92"},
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

void KeyFromHex(const char* hex, uint8_t (&key)[kKnockKeyBytes]) {
  // Reads two hex digits per key byte at offset 2 * i, so the text needs 2 * kKnockKeyBytes
  // digits.
  for (size_t i = 0; i < kKnockKeyBytes; ++i) key[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
}

TEST_P(ComputeKnockMacTest, MatchesIndependentValue) {
  const MacCase& c = GetParam();
  uint8_t key[kKnockKeyBytes];
  KeyFromHex(c.key, key);
  uint8_t mac[kKnockMacBytes];
  ASSERT_TRUE(ComputeKnockMac(key, c.data.data(), c.data.size(), mac));
  EXPECT_EQ(c.mac, Hex(mac, sizeof mac));
}

// These equal the keys expected from the "open" and "close" derivation cases.
const char kOpenKey[] = "5e2e270ef3f5ac764b606f44b94a40a40e83383f5f982b42cc9316eee42f3c2c";
const char kCloseKey[] = "9b4d53e824ff3f36cb67f6782cb937a6e566e49de4fe0f64b9008a7a09a49e92";

INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeKnockMacTest,
    ::testing::Values(
        MacCase{"open_knock", kOpenKey,
                "DDK1 open 1700000000 00112233445566778899aabbccddeeff 0.0.0.0",
                "2afd4517a1c95720634ced6e57f8f3f15071ceb508d7c47bd1df7ed68b241c3a"},
        MacCase{"close_knock", kCloseKey,
                "DDK1 close 1700000000 ffeeddccbbaa99887766554433221100 203.0.113.7",
                "4ec740d5517f77c6ffd432246e8cce7c29575ad3b7dc1b33bfbe8d6517d838fd"},
        MacCase{"empty", kOpenKey, "",
                "60a079f4d780956257a9fab42546afbbd9ce737465ee8d271b02974025cc612c"}),
    CaseName());

TEST(KnockMacsEqual, EqualOnlyWhenEveryByteIs) {
  uint8_t a[kKnockMacBytes], b[kKnockMacBytes];
  // Equal arrays with varied contents, so a match can't come from zeroed memory.
  for (size_t i = 0; i < kKnockMacBytes; ++i) a[i] = b[i] = static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(KnockMacsEqual(a, b));
  // Bytes tested: the first, one in the middle and the last.
  for (size_t at : {size_t{0}, size_t{13}, kKnockMacBytes - 1}) {
    // The bit goes 1, 2, ... 128, and then the shift wraps to 0 in uint8_t, which ends the loop
    // after eight flips.
    for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
      b[at] ^= bit;
      EXPECT_FALSE(KnockMacsEqual(a, b)) << "byte " << at << " bit " << int(bit);
      // Flipping back restores equality, so each check sees exactly one changed bit.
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
