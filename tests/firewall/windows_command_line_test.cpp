/*
 * Checks SplitWindowsCommandLine, which splits a command line by the C runtime's rules into argv
 * pointers that point into caller-given storage, ends the list with a null pointer, and returns
 * the count, or -1 when either buffer is too small. SplitStorageSize and SplitArgvSize size both
 * buffers from the line's length alone, and the tests prove them large enough for the densest
 * lines. CopyProgramName copies the first argument, without its quotes, into a fixed buffer only
 * when it fits.
 */
#include "windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

typedef std::vector<std::string> Args;

// Buffers come from the same size helpers the runner uses, and the returned strings are copies, so
// they outlive the local storage.
Args Split(const std::string& commandLine) {
  std::vector<char> storage(SplitStorageSize(commandLine.size()));
  std::vector<char*> argv(SplitArgvSize(commandLine.size()));
  int count = SplitWindowsCommandLine(commandLine.c_str(), storage.data(), storage.size(),
                                      argv.data(), argv.size());
  EXPECT_GE(count, 0) << commandLine;
  if (count < 0) return {};
  // The list must end in a null pointer, so argv needs count + 1 slots.
  EXPECT_EQ(nullptr, argv[count]);
  return Args(argv.begin(), argv.begin() + count);
}

struct SplitCase {
  const char* name;
  const char* commandLine;
  Args expected;
};

class SplitWindowsCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

// Backslashes stay literal unless a quote follows them: 2n backslashes before a quote give n and
// the quote toggles quoting, 2n + 1 give n and a literal quote, so a\\\\"b c" becomes a\\b c;
// inside quotes "" gives one quote and stays open, while the program name only groups quotes and
// keeps every backslash.
TEST_P(SplitWindowsCommandLineTest, GivesTheArgumentsOfTheCRuntime) {
  EXPECT_EQ(GetParam().expected, Split(GetParam().commandLine));
}

// Raw strings show the command lines as typed; "prog" is a plain program name.
const SplitCase kSplitCases[] = {
    {"BlanksSeparate", R"(prog a  b	c)", {"prog", "a", "b", "c"}},
    {"TrailingBlanksAddNothing", "prog a \t ", {"prog", "a"}},
    {"ProgramAlone", "prog", {"prog"}},
    {"EmptyLine", "", {""}},
    {"QuotesGroupBlanks", R"(prog "a b c" d)", {"prog", "a b c", "d"}},
    {"QuotedPartInsideArgument", R"(prog d"e f"g h)", {"prog", "de fg", "h"}},
    {"EmptyQuotedArgument", R"(prog "" x "")", {"prog", "", "x", ""}},
    {"EscapedQuote", R"(prog "ab\"c" "\\" d)", {"prog", "ab\"c", "\\", "d"}},
    {"BackslashesBeforeOtherCharactersStay", R"(prog a\\\b c\)", {"prog", R"(a\\\b)", "c\\"}},
    {"OddBackslashesBeforeQuote", R"(prog a\\\"b c d)", {"prog", "a\\\"b", "c", "d"}},
    {"EvenBackslashesBeforeQuote", R"(prog a\\\\"b c" d e)", {"prog", "a\\\\b c", "d", "e"}},
    {"BackslashBeforeClosingQuote", R"(prog "a\\")", {"prog", "a\\"}},
    {"DoubledQuoteInsideQuotesIsOneQuote", R"(prog "a""b" c)", {"prog", "a\"b", "c"}},
    {"DoubledQuoteKeepsTheQuotedPartOpen", R"(prog a"b"" c d)", {"prog", "ab\" c d"}},
    {"UnclosedQuoteRunsToTheEnd", R"(prog "a b)", {"prog", "a b"}},
    {"ProgramNameTakesQuotes",
     R"("C:\Program Files\netsh.exe" advfirewall)",
     {R"(C:\Program Files\netsh.exe)", "advfirewall"}},
    {"ProgramNameKeepsBackslashesBeforeQuotes",
     R"(C:\dir\"x y"\z.exe a)",
     {R"(C:\dir\x y\z.exe)", "a"}},
    {"LeadingBlankGivesEmptyProgramName", " prog a", {"", "prog", "a"}},
    {"NetshRuleName",
     R"(netsh advfirewall firewall delete rule name="Daderi_ALLOW_TCP_10_0_0_7")",
     {"netsh", "advfirewall", "firewall", "delete", "rule", "name=Daderi_ALLOW_TCP_10_0_0_7"}},
    {"PowerShellBulkDelete",
     "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetFirewallRule "
     "-DisplayName 'Daderi_*' -ErrorAction SilentlyContinue | Remove-NetFirewallRule\"",
     {"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
      "Get-NetFirewallRule -DisplayName 'Daderi_*' -ErrorAction SilentlyContinue | "
      "Remove-NetFirewallRule"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitWindowsCommandLineTest, ::testing::ValuesIn(kSplitCases),
                         CaseName());

TEST(SplitWindowsCommandLine, RefusesStorageThatIsTooSmall) {
  char storage[8];
  char* argv[8];
  // Storage for "prog abcdefgh" needs 5 + 9 = 14 bytes with the terminators, more than 8.
  EXPECT_EQ(-1, SplitWindowsCommandLine("prog abcdefgh", storage, sizeof storage, argv, 8));
  char roomy[64];
  // Four arguments plus the closing null pointer need five slots, one more than given; three
  // arguments fit in four.
  EXPECT_EQ(-1, SplitWindowsCommandLine("prog a b c", roomy, sizeof roomy, argv, 4));
  EXPECT_EQ(3, SplitWindowsCommandLine("prog a b", roomy, sizeof roomy, argv, 4));
}

// The sizes the runner relies on hold for the densest command lines.
TEST(SplitWindowsCommandLine, SizeHelpersAlwaysSuffice) {
  // The lines are 4095 quotes, a program followed by blanks, blanks closed by an empty quoted
  // pair, and "p a a ..." grown to 4095 bytes, which holds 2048 arguments.
  for (const std::string& line : {std::string(4095, '"'), std::string("p") + std::string(4094, ' '),
                                  "p" + std::string(2047, ' ') + "\"\"", [] {
                                    std::string dense = "p";
                                    while (dense.size() + 2 <= 4095) dense += " a";
                                    return dense;
                                  }()}) {
    std::vector<char> storage(SplitStorageSize(line.size()));
    std::vector<char*> argv(SplitArgvSize(line.size()));
    EXPECT_GE(SplitWindowsCommandLine(line.c_str(), storage.data(), storage.size(), argv.data(),
                                      argv.size()),
              1);
  }
}

TEST(CopyProgramName, CopiesOnlyWhatFits) {
  char name[8];
  // "net sh" is 6 bytes plus the terminator, within 8; the 14-byte powershell.exe is refused with
  // false.
  EXPECT_TRUE(CopyProgramName("\"net sh\" x", name, sizeof name));
  EXPECT_STREQ("net sh", name);
  EXPECT_FALSE(CopyProgramName("powershell.exe -Command x", name, sizeof name));
}

}  // namespace
