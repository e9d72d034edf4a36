/*
 * Table-driven checks of ParseProgramOptions: each row gives a command line and the action, start
 * flag, file or key values and error message expected from it. The two parameterised suites feed
 * one parser, and CaseName labels each instance after the row's name. The general suite stops
 * comparing once a row expects an error, while the key suite still compares the action, so a
 * failed parse must still settle which action was named. The rows cover empty and null input,
 * blanks and tabs, quoting, repeated and misplaced options, and case-sensitive option names.
 */
#include "program_options.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// One row: name labels the instance; an empty error means the parse must succeed.
struct OptionsCase {
  const char* name;
  const char* commandLine;
  ProgramAction action;
  bool start;
  // Only --import-config fills this; the path arrives without its quotes.
  std::string configFile;
  std::string error;
};

class ParseProgramOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ParseProgramOptionsTest, ReadsTheArguments) {
  const OptionsCase& c = GetParam();
  ProgramOptions options = ParseProgramOptions(c.commandLine);
  EXPECT_EQ(c.error, options.error);
  // After a parse error the action, start flag and file are left unchecked.
  if (!c.error.empty()) return;
  EXPECT_EQ(c.action, options.action);
  EXPECT_EQ(c.start, options.start);
  EXPECT_EQ(c.configFile, options.configFile);
}

// The action of an empty command line, and the one the rows give wherever the result is an error.
const ProgramAction kWindow = ProgramAction::kWindow;

// Traced rules: "--service --install-service" fails on the second action and names it;
// "--import-config \"\"" counts an empty quoted name as none; "--start" is refused beside any
// action, including --service; "--START" and "--strat" show that names match exactly and
// case-sensitively; "--start --start" is accepted.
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

// Port list, TTL and expiry stay strings: the parser passes them on as typed and does no range or
// format check.
struct KeyOptionsCase {
  const char* name;
  const char* commandLine;
  ProgramAction action;  // also with an error: the key action reports it
  std::string keyName;
  std::string ports;
  std::string ttl;
  std::string expires;
  std::string error;
};

class ParseKeyOptionsTest : public ::testing::TestWithParam<KeyOptionsCase> {};

// The values are taken as typed: the key actions check them, each refusal
// being theirs to report.
TEST_P(ParseKeyOptionsTest, ReadsTheKeyOptions) {
  const KeyOptionsCase& c = GetParam();
  ProgramOptions options = ParseProgramOptions(c.commandLine);
  EXPECT_EQ(c.error, options.error);
  // Compared even on error: two_key_actions expects --add-key to stay the action, and ttl_alone
  // expects the window action, since no key action was named.
  EXPECT_EQ(c.action, options.action);
  EXPECT_EQ(IsKeyAction(c.action), IsKeyAction(options.action));
  if (!c.error.empty()) return;
  // keyPorts, keyTtl and keyExpires in the options correspond to ports, ttl and expires in the
  // row.
  EXPECT_EQ(c.keyName, options.keyName);
  EXPECT_EQ(c.ports, options.keyPorts);
  EXPECT_EQ(c.ttl, options.keyTtl);
  EXPECT_EQ(c.expires, options.keyExpires);
}

const ProgramAction kAdd = ProgramAction::kAddKey;
const ProgramAction kRevoke = ProgramAction::kRevokeKey;
const ProgramAction kList = ProgramAction::kListKeys;

// Traced rules: options may come before --add-key; an option name right after --add-key is not
// taken as the key name; --ttl given twice is refused; --ports, --ttl and --expires are refused
// with any other action or none; --list-keys takes no name, so "alice" is an unknown option; and
// after two actions the first one named remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseKeyOptionsTest,
    ::testing::Values(
        KeyOptionsCase{"add", "--add-key alice", kAdd, "alice", "", "", "", ""},
        KeyOptionsCase{"add_with_everything",
                       "--add-key alice --ports rdp,tcp/22 --ttl 3600 --expires 2027-06-30", kAdd,
                       "alice", "rdp,tcp/22", "3600", "2027-06-30", ""},
        KeyOptionsCase{"options_before_the_action",
                       "--ttl 60 --expires 2027-06-30 --ports \"tcp/22, udp/53\" --add-key bob",
                       kAdd, "bob", "tcp/22, udp/53", "60", "2027-06-30", ""},
        // Checked by the action, which names what is wrong.
        KeyOptionsCase{"bad_values_taken_as_typed", "--add-key Bob! --ports x --ttl y --expires z",
                       kAdd, "Bob!", "x", "y", "z", ""},
        KeyOptionsCase{"add_without_name", "--add-key", kAdd, "", "", "", "",
                       "--add-key needs a key name."},
        KeyOptionsCase{"add_with_an_option_for_a_name", "--add-key --ports rdp", kAdd, "", "", "",
                       "", "--add-key needs a key name."},
        KeyOptionsCase{"add_with_an_empty_name", "--add-key \"\"", kAdd, "", "", "", "",
                       "--add-key needs a key name."},
        KeyOptionsCase{"ports_without_list", "--add-key alice --ports", kAdd, "", "", "", "",
                       "--ports needs a port list."},
        KeyOptionsCase{"ttl_without_seconds", "--add-key alice --ttl --ports rdp", kAdd, "", "",
                       "", "", "--ttl needs a number of seconds."},
        KeyOptionsCase{"expires_without_date", "--add-key alice --expires", kAdd, "", "", "", "",
                       "--expires needs a date (YYYY-MM-DD)."},
        KeyOptionsCase{"ttl_twice", "--add-key alice --ttl 60 --ttl 70", kAdd, "", "", "", "",
                       "--ttl may be given once."},
        KeyOptionsCase{"ports_with_revoke", "--revoke-key alice --ports rdp", kRevoke, "", "", "",
                       "", "--ports, --ttl and --expires go with --add-key only."},
        KeyOptionsCase{"ttl_alone", "--ttl 60", kWindow, "", "", "", "",
                       "--ports, --ttl and --expires go with --add-key only."},
        KeyOptionsCase{"revoke", "--revoke-key alice", kRevoke, "alice", "", "", "", ""},
        KeyOptionsCase{"revoke_without_name", "--revoke-key", kRevoke, "", "", "", "",
                       "--revoke-key needs a key name."},
        KeyOptionsCase{"list", "--list-keys", kList, "", "", "", "", ""},
        KeyOptionsCase{"list_with_a_name", "--list-keys alice", kList, "", "", "", "",
                       "Unknown command-line option: alice"},
        KeyOptionsCase{"two_key_actions", "--add-key alice --revoke-key bob", kAdd, "", "", "", "",
                       "Only one action may be given: --revoke-key"},
        KeyOptionsCase{"key_action_after_another", "--remove-rules --list-keys",
                       ProgramAction::kRemoveRules, "", "", "", "",
                       "Only one action may be given: --list-keys"},
        KeyOptionsCase{"start_with_a_key_action", "--list-keys --start", kList, "", "", "", "",
                       "--start goes with the window only."}),
    CaseName());

}  // namespace
