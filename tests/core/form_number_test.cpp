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

// BoundedFormNumber with the form's real bounds is tested with the settings
// fields that carry them (settings_fields_test).

}  // namespace
