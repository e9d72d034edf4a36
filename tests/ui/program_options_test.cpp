#include "program_options.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct OptionsCase {
  const char* name;
  const char* commandLine;
  ProgramAction action;
  bool start;
  std::string configFile;
  std::string error;
};

class ParseProgramOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ParseProgramOptionsTest, ReadsTheArguments) {
  const OptionsCase& c = GetParam();
  ProgramOptions options = ParseProgramOptions(c.commandLine);
  EXPECT_EQ(c.error, options.error);
  if (!c.error.empty()) return;
  EXPECT_EQ(c.action, options.action);
  EXPECT_EQ(c.start, options.start);
  EXPECT_EQ(c.configFile, options.configFile);
}

const ProgramAction kWindow = ProgramAction::kWindow;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseProgramOptionsTest,
    ::testing::Values(
        OptionsCase{"none", "", kWindow, false, "", ""},
        OptionsCase{"null", nullptr, kWindow, false, "", ""},
        OptionsCase{"blanks_only", "  \t ", kWindow, false, "", ""},
        OptionsCase{"start", "--start", kWindow, true, "", ""},
        OptionsCase{"start_among_blanks", "  --start\t", kWindow, true, "", ""},
        OptionsCase{"start_twice", "--start --start", kWindow, true, "", ""},
        OptionsCase{"remove_rules", "--remove-rules", ProgramAction::kRemoveRules, false, "", ""},
        OptionsCase{"undo_strict", "--undo-strict", ProgramAction::kUndoStrict, false, "", ""},
        OptionsCase{"install_service", "--install-service", ProgramAction::kInstallService, false,
                    "", ""},
        OptionsCase{"uninstall_service", "--uninstall-service", ProgramAction::kUninstallService,
                    false, "", ""},
        OptionsCase{"start_service", "--start-service", ProgramAction::kStartService, false, "",
                    ""},
        OptionsCase{"start_new_service", "--start-new-service", ProgramAction::kStartNewService,
                    false, "", ""},
        // What the service manager runs: the quoted program path, then this.
        OptionsCase{"service", "--service", ProgramAction::kService, false, "", ""},
        OptionsCase{"service_quoted", "\"--service\"", ProgramAction::kService, false, "", ""},
        OptionsCase{"service_and_install", "--service --install-service", kWindow, false, "",
                    "Only one action may be given: --install-service"},
        OptionsCase{"start_with_the_service", "--service --start", kWindow, false, "",
                    "--start goes with the window only."},
        OptionsCase{"import_quoted_name_with_blanks",
                    "--import-config \"C:\\Fleet Files\\Daderi.ini\"",
                    ProgramAction::kImportConfig, false, "C:\\Fleet Files\\Daderi.ini", ""},
        OptionsCase{"import_without_file", "--import-config", kWindow, false, "",
                    "--import-config needs a file name."},
        OptionsCase{"import_empty_file", "--import-config \"\"", kWindow, false, "",
                    "--import-config needs a file name."},
        OptionsCase{"two_actions", "--remove-rules --import-config x", kWindow, false, "",
                    "Only one action may be given: --import-config"},
        OptionsCase{"start_with_an_action", "--remove-rules --start", kWindow, false, "",
                    "--start goes with the window only."},
        OptionsCase{"misspelt", "--strat", kWindow, false, "",
                    "Unknown command-line option: --strat"},
        OptionsCase{"case_matters", "--START", kWindow, false, "",
                    "Unknown command-line option: --START"}),
    CaseName());

}  // namespace
