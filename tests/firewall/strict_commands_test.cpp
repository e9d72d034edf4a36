/*
 * Checks the helpers behind Strict's record and undo: which rule names may be placed inside a
 * command, how names appear in the log, how command output becomes lines, and how names are packed
 * into length-limited enable commands. The pure helpers are called directly; each command
 * MakeEnableBatches builds is split again with SplitWindowsCommandLine to prove that no name
 * leaves its quotes. ListEnabledInboundRules and RunEnableBatch run through the runner against a
 * FirewallStandin, so their effects are read back from its rule table, its journal and the
 * captured log.
 */
#include "strict_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firewall_standin_client.h"
#include "test_support.h"
#include "windows_command_line.h"

namespace {

typedef std::vector<std::string> Names;

// Here name labels the case, text is the candidate rule name and passable is the verdict
// IsPassableRuleName must give.
struct NameCase {
  const char* name;
  std::string text;
  bool passable;
};

class PassableNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PassableNameTest, OnlyNamesThatCannotChangeTheCommandPass) {
  // Streaming the text makes a failure show which name was misjudged.
  EXPECT_EQ(GetParam().passable, IsPassableRuleName(GetParam().text)) << GetParam().text;
}

// Per these cases a name passes only when it is 1 to kMaxRuleNameLength printable ASCII bytes with
// no leading or trailing blank and none of the quote characters, the backtick or the wildcards *,
// ? and [; other punctuation, braces, backslashes and inner blanks pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassableNameTest,
    ::testing::Values(
        NameCase{"builtin", "RemoteDesktop-UserMode-In-TCP", true},
        NameCase{"guid", "{8D3E1F2A-1B2C-4D5E-9F00-0123456789AB}", true},
        NameCase{"prompt_rule",
                 "TCP Query User{C5D9F2A1-0000-4E21-9B6A-12AB34CD56EF}C:\\program files (x86)\\"
                 "tool\\app.exe",
                 true},
        NameCase{"punctuation", "a-b_c.d,e;f:g@h#i+j=k~l&m!n$o%p^q(r)s{t}u|v<w>x/y\\z", true},
        NameCase{"longest", std::string(kMaxRuleNameLength, 'n'), true},
        NameCase{"too_long", std::string(kMaxRuleNameLength + 1, 'n'), false},
        NameCase{"empty", "", false},
        NameCase{"double_quote_ends_the_argument", "a\" & calc", false},
        NameCase{"single_quote_ends_the_text", "a'; Remove-NetFirewallRule -All; '", false},
        NameCase{"wildcard_star", "*", false},
        NameCase{"wildcard_question", "Remote?esktop", false},
        NameCase{"wildcard_range", "[A-Z]*", false},
        NameCase{"backtick_escape", "a`[b", false},
        NameCase{"line_feed", std::string("a\nb"), false},
        NameCase{"carriage_return", "a\rb", false},
        NameCase{"tab", "a\tb", false},
        NameCase{"nul", std::string("a\0b", 3), false},
        NameCase{"delete_byte", "a\x7f", false},
        NameCase{"smart_quote_utf8", "a\xE2\x80\x99; b", false},
        NameCase{"latin1", "R\xE8gle", false},
        NameCase{"leading_blank", " Remote", false},
        NameCase{"trailing_blank", "Remote ", false},
        NameCase{"inner_blank", "File and Printer Sharing", true}),
    CaseName());

TEST(PrintableRuleName, ShowsControlBytesAsQuestionMarksAndCutsLongNames) {
  // Each byte outside printable ASCII, here the line feed and the 0xE8 byte, becomes one '?'.
  EXPECT_EQ("a?b?c", PrintableRuleName(std::string("a\nb\xE8" "c")));
  // A 500-byte name is cut to its first 120 bytes followed by "...".
  EXPECT_EQ(std::string(120, 'x') + "...", PrintableRuleName(std::string(500, 'x')));
}

TEST(OutputLines, DropsLineEndsAndEmptyLines) {
  // Lines split on CRLF or a bare LF, empty lines are dropped and inner blanks stay, so "\r\n\n"
  // gives no lines at all.
  EXPECT_EQ((Names{"a", "b c", "d"}), OutputLines("a\r\n\r\nb c\r\nd"));
  EXPECT_EQ(Names{}, OutputLines("\r\n\n"));
}

// Whatever the names, each command stays within its length, carries every
// name exactly once in order, and splits into the same six arguments: no name
// reaches out of its quotes.
TEST(MakeEnableBatches, EveryCommandFitsAndKeepsItsNamesInside) {
  // Padding of i * 7 % 60 x's gives lengths from 0 to 59 extra bytes (i = 9 adds 3), and the tail
  // adds blanks, parentheses, backslashes and shell operators, so about 300 names must spread over
  // several commands.
  Names names;
  for (int i = 0; i < 300; ++i)
    names.push_back("Rule-" + std::to_string(i) + std::string(static_cast<size_t>(i * 7 % 60), 'x') +
                    " (C:\\path\\) ;|&");
  names.push_back(std::string(kMaxRuleNameLength, 'L'));
  names.push_back("last");
  std::vector<EnableBatch> batches = MakeEnableBatches(names);
  // At least two batches are needed, otherwise the greedy check below has nothing to test.
  ASSERT_LT(1u, batches.size());
  Names carried;
  for (const EnableBatch& batch : batches) {
    EXPECT_LE(batch.command.size(), kMaxEnableCommandLength);
    carried.insert(carried.end(), batch.names.begin(), batch.names.end());
    // Buffers are sized with the same helpers the runner uses, so a split that fails here would
    // fail there too.
    std::vector<char> storage(SplitStorageSize(batch.command.size()));
    std::vector<char*> argv(SplitArgvSize(batch.command.size()));
    int count = SplitWindowsCommandLine(batch.command.c_str(), storage.data(), storage.size(),
                                        argv.data(), argv.size());
    // Seven arguments with -Command at argv[5] and the script at argv[6] show that no name's
    // blanks or quotes split or merged arguments.
    ASSERT_EQ(7, count) << batch.command;
    EXPECT_STREQ("-Command", argv[5]);
    // The expected -Name list is each name in single quotes, joined by commas in batch order.
    std::string quoted;
    for (size_t i = 0; i < batch.names.size(); ++i)
      quoted += (i > 0 ? "," : "") + ("'" + batch.names[i] + "'");
    // SilentlyContinue on the lookup passes over names already gone, Stop on the enable sends a
    // failed enable to catch and exit 1, and PassThru with ForEach-Object prints the Name of each
    // rule enabled.
    EXPECT_EQ("try { Get-NetFirewallRule -Name " + quoted +
                  " -ErrorAction SilentlyContinue | Enable-NetFirewallRule -PassThru -ErrorAction "
                  "Stop | ForEach-Object { $_.Name }; exit 0 } catch { exit 1 }",
              argv[6]);
  }
  // Equality proves that each name is carried exactly once and in order; in the greedy check
  // below, 3 counts the comma and two single quotes another name would add.
  EXPECT_EQ(names, carried);
  // Greedy: a batch ends only where the next name would not fit.
  for (size_t b = 0; b + 1 < batches.size(); ++b)
    EXPECT_GT(batches[b].command.size() + batches[b + 1].names[0].size() + 3,
              kMaxEnableCommandLength);
  EXPECT_TRUE(MakeEnableBatches({}).empty());
}

class StrictCommandsTest : public ::testing::Test {
 protected:
  DataFilesInTemp files;
  FirewallStandin standin;
  LogCapture log;
};

// The group whose inbound rules the listing must leave out; it is seeded on CoreNet-DHCP-In only.
const std::string kCoreGroup = "@FirewallAPI.dll,-25000";

// By Name, enabled and inbound only, and neither this program's rules nor
// Core Networking, which Strict keeps enabled.
TEST_F(StrictCommandsTest, ListingTakesTheEnabledInboundRulesByName) {
  // The seeded rows differ in direction, enable state, group and display name; only the two
  // enabled inbound rows outside the group and the prefixed display names are expected back, under
  // their Name and not their display name.
  standin.SeedRule({"RemoteDesktop-UserMode-In-TCP",
                    {{"dir", "in"}, {"displayname", "Bureau a distance"}, {"enable", "yes"}}});
  standin.SeedRule({"WINRM-HTTP-In-TCP", {{"dir", "in"}, {"enable", "no"}}});
  standin.SeedRule({"CoreNet-DHCP-In", {{"dir", "in"}, {"group", kCoreGroup}}});
  standin.SeedRule({"{0AB1-GUID}", {{"dir", "in"}, {"displayname", "Daderi_KNOCK_UDP_45678"}}});
  standin.SeedRule({"{0AB2-GUID}", {{"dir", "in"}, {"displayname", "Devededaza_PERMANENT_KNOCK_UDP"}}});
  standin.SeedRule({"Outbound-Rule", {{"dir", "out"}, {"enable", "yes"}}});
  standin.SeedRule({"TCP Query User{1}C:\\app.exe", {{"dir", "in"}, {"enable", "yes"}}});
  // The stale entry checks that the list is replaced, not appended to.
  Names names = {"stale"};
  ASSERT_TRUE(ListEnabledInboundRules(&names));
  EXPECT_EQ((Names{"RemoteDesktop-UserMode-In-TCP", "TCP Query User{1}C:\\app.exe"}), names);
  // Listing takes a single command, and the runner logs it with the "CMD: " prefix.
  EXPECT_EQ(Names{kListEnabledInboundRules}, standin.Journal());
  EXPECT_EQ(Names{std::string("CMD: ") + kListEnabledInboundRules}, log.Messages());
}

TEST_F(StrictCommandsTest, ListingThatFailsGivesNoNames) {
  // The listing command is scripted to exit 1 with an error text, although a matching rule is
  // seeded.
  standin.Script("Get-NetFirewallRule -Direction Inbound", 1, "", "access denied\r\n");
  standin.SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}}});
  Names names = {"stale"};
  EXPECT_FALSE(ListEnabledInboundRules(&names));
  // On failure even the stale entry is gone, so a caller never acts on an old list.
  EXPECT_TRUE(names.empty());
}

// A name the firewall no longer holds is passed over; the others are
// enabled and reported, and the table shows it.
TEST_F(StrictCommandsTest, EnableBatchEnablesTheNamedRulesAndReportsThem) {
  standin.SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}, {"enable", "no"}}});
  standin.SeedRule({"Other", {{"dir", "in"}, {"enable", "no"}}});
  standin.SeedRule({"Name With Spaces (x)", {{"dir", "in"}, {"enable", "no"}}});
  std::vector<EnableBatch> batches =
      MakeEnableBatches({"RemoteDesktop-UserMode-In-TCP", "Gone-Rule", "Name With Spaces (x)"});
  ASSERT_EQ(1u, batches.size());
  Names enabled;
  EXPECT_EQ(0, RunEnableBatch(batches[0], &enabled));
  EXPECT_EQ((Names{"RemoteDesktop-UserMode-In-TCP", "Name With Spaces (x)"}), enabled);
  std::vector<StandinRule> rules = standin.Rules();
  EXPECT_EQ("yes", rules[0].Field("enable"));
  // Other was never named, so it stays disabled between the two rows that were enabled.
  EXPECT_EQ("no", rules[1].Field("enable"));
  EXPECT_EQ("yes", rules[2].Field("enable"));
}

TEST_F(StrictCommandsTest, EnableBatchThatFailsReportsNothing) {
  // The enable exits 1 even though it printed a rule name, so the exit code outweighs the output
  // and nothing is reported.
  standin.Script("Enable-NetFirewallRule", 1, "RemoteDesktop-UserMode-In-TCP\r\n");
  Names enabled = {"stale"};
  EXPECT_EQ(1, RunEnableBatch(MakeEnableBatches({"RemoteDesktop-UserMode-In-TCP"})[0], &enabled));
  EXPECT_TRUE(enabled.empty());
}

}  // namespace
