#include "form_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
  std::string text;
  int32_t value;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseFormNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFormNumberTest, ReadsLikeAtol) {
  EXPECT_EQ(GetParam().value, ParseFormNumber(GetParam().text.c_str())) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFormNumberTest,
    ::testing::Values(ParseCase{"", 0}, ParseCase{"abc", 0}, ParseCase{"300", 300},
                      ParseCase{"  300", 300}, ParseCase{"\t\r\n\v\f7", 7},
                      ParseCase{"300s", 300}, ParseCase{"+5", 5}, ParseCase{"-5", -5},
                      ParseCase{"1e3", 1}, ParseCase{"0x10", 0}, ParseCase{"+-5", 0},
                      ParseCase{"- 5", 0}, ParseCase{"5 6", 5}, ParseCase{"007", 7},
                      ParseCase{"2147483647", INT32_MAX}, ParseCase{"-2147483648", INT32_MIN},
                      // Wrapping would turn 2^32 + 80 into port 80; saturation keeps it out.
                      ParseCase{"4294967376", INT32_MAX}, ParseCase{"-4294967376", INT32_MIN},
                      ParseCase{std::string(200, '9'), INT32_MAX},
                      // Only the first 127 characters count.
                      ParseCase{std::string(126, ' ') + "42", 4},
                      ParseCase{std::string(127, ' ') + "42", 0},
                      ParseCase{std::string(126, '0') + "12", 1}));

struct BoundsCase {
  std::string text;
  int32_t defaultValue, minimum, maximum;
  int32_t value;
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" in " << c.minimum << ".." << c.maximum;
}

class BoundedFormNumberTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BoundedFormNumberTest, KeepsInclusiveBoundsElseDefault) {
  const BoundsCase& c = GetParam();
  EXPECT_EQ(c.value, BoundedFormNumber(c.text.c_str(), c.defaultValue, c.minimum, c.maximum))
      << c.text;
}

// The four number fields of the form: port, TTL, MaxFail/min, BlockSec.
INSTANTIATE_TEST_SUITE_P(
    Fields, BoundedFormNumberTest,
    ::testing::Values(BoundsCase{"1", 45678, 1, 65535, 1}, BoundsCase{"65535", 45678, 1, 65535, 65535},
                      BoundsCase{"0", 45678, 1, 65535, 45678},
                      BoundsCase{"65536", 45678, 1, 65535, 45678},
                      BoundsCase{"", 45678, 1, 65535, 45678},
                      BoundsCase{"abc", 45678, 1, 65535, 45678},
                      BoundsCase{"-5", 45678, 1, 65535, 45678},
                      BoundsCase{"4294967376", 45678, 1, 65535, 45678},
                      BoundsCase{"10", 1800, 10, 86400, 10}, BoundsCase{"86400", 1800, 10, 86400, 86400},
                      BoundsCase{"9", 1800, 10, 86400, 1800}, BoundsCase{"86401", 1800, 10, 86400, 1800},
                      BoundsCase{"1", 10, 1, 10000, 1}, BoundsCase{"10000", 10, 1, 10000, 10000},
                      BoundsCase{"0", 10, 1, 10000, 10}, BoundsCase{"10001", 10, 1, 10000, 10},
                      BoundsCase{"  300", 300, 10, 86400, 300}, BoundsCase{"9", 300, 10, 86400, 300},
                      BoundsCase{"86401", 300, 10, 86400, 300}));

}  // namespace
