#include "program_options.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct OptionsCase {
  const char* name;
  const char* commandLine;
  bool start;
  std::string unknown;
};

class ParseProgramOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ParseProgramOptionsTest, ReadsTheArguments) {
  ProgramOptions options = ParseProgramOptions(GetParam().commandLine);
  EXPECT_EQ(GetParam().start, options.start);
  EXPECT_EQ(GetParam().unknown, options.unknown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseProgramOptionsTest,
    ::testing::Values(OptionsCase{"none", "", false, ""},
                      OptionsCase{"null", nullptr, false, ""},
                      OptionsCase{"blanks_only", "  \t ", false, ""},
                      OptionsCase{"start", "--start", true, ""},
                      OptionsCase{"start_among_blanks", "  --start\t", true, ""},
                      OptionsCase{"start_twice", "--start --start", true, ""},
                      OptionsCase{"misspelt", "--strat", false, "--strat"},
                      OptionsCase{"first_unknown_kept", "--start -x y", true, "-x"},
                      OptionsCase{"case_matters", "--START", false, "--START"}),
    CaseName());

}  // namespace
