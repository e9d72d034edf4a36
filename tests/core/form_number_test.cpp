/*
 * Tests that ParseFormNumber reads text as atol does, with three differences. It takes leading C
 * whitespace, one optional sign, and decimal digits up to the first other character, with no hex
 * or exponent. It clamps to the int32 bounds instead of wrapping. It looks at only the first 127
 * characters.
 */
#include "form_number.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct ParseCase {
  const char* name;
  std::string text;
  int32_t value;
};

// Quotes the text so that blank or whitespace-only inputs are visible in failure output.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseFormNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFormNumberTest, ReadsLikeAtol) {
  EXPECT_EQ(GetParam().value, ParseFormNumber(GetParam().text.c_str())) << GetParam().text;
}

// The 127-character cut, traced: 126 spaces plus "42" leaves only the "4" inside the limit, giving
// 4. 127 spaces leave no digit, giving 0. 126 zeros plus "12" keep just the "1", giving 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFormNumberTest,
    ::testing::Values(ParseCase{"Empty", "", 0}, ParseCase{"Letters", "abc", 0},
                      ParseCase{"Digits", "300", 300}, ParseCase{"LeadingSpaces", "  300", 300},
                      ParseCase{"LeadingCSpace", "\t\r\n\v\f7", 7},
                      ParseCase{"TrailingText", "300s", 300}, ParseCase{"PlusSign", "+5", 5},
                      ParseCase{"MinusSign", "-5", -5}, ParseCase{"NoExponent", "1e3", 1},
                      ParseCase{"NoHex", "0x10", 0}, ParseCase{"TwoSigns", "+-5", 0},
                      ParseCase{"BlankAfterSign", "- 5", 0}, ParseCase{"BlankInside", "5 6", 5},
                      ParseCase{"LeadingZeros", "007", 7},
                      ParseCase{"Int32Max", "2147483647", INT32_MAX},
                      ParseCase{"Int32Min", "-2147483648", INT32_MIN},
                      // Wrapping would turn 2^32 + 80 into port 80; saturation keeps it out.
                      ParseCase{"PastUInt32", "4294967376", INT32_MAX},
                      ParseCase{"PastUInt32Negative", "-4294967376", INT32_MIN},
                      ParseCase{"TwoHundredNines", std::string(200, '9'), INT32_MAX},
                      // Only the first 127 characters count.
                      ParseCase{"CutAfter127", std::string(126, ' ') + "42", 4},
                      ParseCase{"DigitsAfter127", std::string(127, ' ') + "42", 0},
                      ParseCase{"ZerosCutAfter127", std::string(126, '0') + "12", 1}),
    CaseName());

// BoundedFormNumber with the form's real bounds is tested with the settings
// fields that carry them (settings_fields_test).

}  // namespace
