/*
 * Table-driven checks that ParseProgramCommandLine skips the program path, quoted or not and with
 * trailing blanks, and maps the single option after it to an action. Any other argument is
 * reported in offending. Options match with case, quotes around an option are removed, and a
 * second option makes the command unknown, with that second one reported.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// offending is the empty text whenever the action is known.
struct CommandLineCase {
  const char* name;
  const char* commandLine;
  ProgramAction action;
  const char* offending;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, NamesTheAction) {
  const CommandLineCase& c = GetParam();
  ProgramCommand command = ParseProgramCommandLine(c.commandLine);
  EXPECT_EQ(c.action, command.action);
  EXPECT_STREQ(c.offending, command.offending);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"no_option", "Devededaza.exe", ProgramAction::kWindow, ""},
        CommandLineCase{"quoted_path_with_blanks", "\"C:\\Program Files\\D\\Devededaza.exe\"  ",
                        ProgramAction::kWindow, ""},
        CommandLineCase{"start", "Devededaza.exe --start", ProgramAction::kWindowAndStart, ""},
        CommandLineCase{"install", "\"C:\\P F\\Devededaza.exe\" --install-service",
                        ProgramAction::kInstallService, ""},
        CommandLineCase{"uninstall", "Devededaza.exe --uninstall-service",
                        ProgramAction::kUninstallService, ""},
        // The service manager starts the quoted path followed by --service.
        CommandLineCase{"service", "\"C:\\P F\\Devededaza.exe\" --service", ProgramAction::kService,
                        ""},
        CommandLineCase{"quoted_option", "Devededaza.exe \"--service\"", ProgramAction::kService,
                        ""},
        CommandLineCase{"unknown", "Devededaza.exe --remove-everything", ProgramAction::kUnknown,
                        "--remove-everything"},
        CommandLineCase{"case_matters", "Devededaza.exe --SERVICE", ProgramAction::kUnknown,
                        "--SERVICE"},
        CommandLineCase{"two_options", "Devededaza.exe --install-service --start",
                        ProgramAction::kUnknown, "--start"},
        CommandLineCase{"unknown_first", "Devededaza.exe /x --start", ProgramAction::kUnknown,
                        "/x"}),
    CaseName());

// A null command line is read as no option at all.
TEST(CommandLine, NullIsTheWindow) {
  EXPECT_EQ(ProgramAction::kWindow, ParseProgramCommandLine(nullptr).action);
}

// The reported argument is cut to its first 255 characters, here out of 600.
TEST(CommandLine, AnOverLongArgumentIsCutInTheReport) {
  std::string argument(600, 'x');
  ProgramCommand command = ParseProgramCommandLine(("D.exe " + argument).c_str());
  EXPECT_EQ(ProgramAction::kUnknown, command.action);
  EXPECT_EQ(argument.substr(0, 255), command.offending);
}

}  // namespace
