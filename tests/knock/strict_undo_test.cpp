#include "strict_undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data_files.h"
#include "firewall_rules.h"
#include "firewall_standin_client.h"
#include "settings.h"
#include "strict_commands.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Lines;

const char kNotListed[] =
    "Strict not applied: the enabled inbound rules could not be listed, so they could not be "
    "enabled again later.";
const char kNothingToUndo[] = "Nothing to undo: Strict has not disabled any rule.";
// This is the baseline's command that disables every inbound rule. The listing-failure test checks
// that it never reaches the journal.
const char kStrictCommand[] = "netsh advfirewall firewall set rule name=all dir=in new enable=no";
// Used as a rule's group field; the first-start test expects a rule with this group to stay off
// the record.
const std::string kCoreGroup = "@FirewallAPI.dll,-25000";

class StrictUndoTest : public ::testing::Test {
 protected:
  // Each test starts with Strict on, and the tests of the off case call Strict(0).
  void SetUp() override { Strict(1); }
  void Strict(int on) {
    // Only the edited fields change: the snapshot keeps every other setting, and the default block
    // policy is held at 0.
    SettingsRecord s = SnapshotSettings();
    s.StrictDisableOldInboundRules = on;
    s.SetDefaultBlockPolicy = 0;
    CommitSettings(s);
  }
  void Seed(const std::string& name, const char* dir, const char* enable,
            const std::string& group = "") {
    StandinRule rule{name, {{"dir", dir}, {"enable", enable}}};
    if (!group.empty()) rule.fields.emplace_back("group", group);
    standin.SeedRule(rule);
  }
  // "name enable" of every rule, in table order.
  Lines Flags() const {
    Lines flags;
    for (const StandinRule& rule : standin.Rules())
      flags.push_back(rule.name + " " + rule.Field("enable"));
    return flags;
  }
  bool Logged(const std::string& line) const {
    Lines m = log.Messages();
    return std::find(m.begin(), m.end(), line) != m.end();
  }
  // This returns the raw bytes, so the expectations include the CRLF ends.
  std::string Record() const { return ReadFileBytes(strictRecordPath); }

  DataFilesInTemp files;
  FirewallStandin standin;
  LogCapture log;
};

// Strict on with no record: the enabled inbound rules go on record, by Name,
// without this program's rules, Core Networking or names that could not be
// passed on safely later (each of those logged).
TEST_F(StrictUndoTest, FirstStrictStartRecordsTheEnabledInboundRules) {
  Seed("RemoteDesktop-UserMode-In-TCP", "in", "yes");
  Seed("WINRM-HTTP-In-TCP", "in", "no");
  Seed("Outbound-Rule", "out", "yes");
  Seed("CoreNet-DHCP-In", "in", "yes", kCoreGroup);
  Seed("Daderi_KNOCK_UDP_45678", "in", "yes");
  Seed("Evil'; Remove-NetFirewallRule -All; '", "in", "yes");
  Seed("FPS-SMB-In-TCP", "in", "yes");
  EXPECT_TRUE(PrepareStrictRecord());
  // Only enabled inbound rules are taken, in table order. The disabled WINRM rule and the outbound
  // rule drop out, and so do the grouped CoreNet rule, the Daderi_KNOCK rule and the quoted name,
  // which leaves two.
  EXPECT_EQ("RemoteDesktop-UserMode-In-TCP\r\nFPS-SMB-In-TCP\r\n", Record());
  EXPECT_TRUE(Logged("Left out of the Strict record, its name cannot be passed on safely, so Undo "
                     "Strict will not enable it again: Evil'; Remove-NetFirewallRule -All; '"));
  EXPECT_TRUE(Logged("Strict record written: 2 enabled inbound rules in " +
                     std::string(strictRecordPath) + "."));
}

TEST_F(StrictUndoTest, ListThatCannotBeTakenRefusesStrict) {
  // The listing command fails, so there is no record file, and the baseline that follows must not
  // disable anything.
  standin.FailWhen("Get-NetFirewallRule -Direction Inbound");
  Seed("RemoteDesktop-UserMode-In-TCP", "in", "yes");
  EXPECT_FALSE(PrepareStrictRecord());
  EXPECT_TRUE(Logged(kNotListed));
  EXPECT_FALSE(FileExists(strictRecordPath));

  // The baseline then leaves every rule as it was.
  ApplyFirewallBaseline(false);
  Lines journal = standin.Journal();
  EXPECT_EQ(journal.end(), std::find(journal.begin(), journal.end(), kStrictCommand));
  EXPECT_EQ("RemoteDesktop-UserMode-In-TCP yes", Flags().at(0));
}

// A later Strict start finds every rule off: recording then would lose what
// the first one disabled.
TEST_F(StrictUndoTest, ExistingRecordIsKeptAndNothingIsListed) {
  // With a record already present, PrepareStrictRecord succeeds without touching it, and the empty
  // journal shows that no listing was run.
  WriteFileBytes(strictRecordPath, "RemoteDesktop-UserMode-In-TCP\r\n");
  Seed("Other-In", "in", "yes");
  EXPECT_TRUE(PrepareStrictRecord());
  EXPECT_EQ("RemoteDesktop-UserMode-In-TCP\r\n", Record());
  EXPECT_TRUE(standin.Journal().empty());
}

TEST_F(StrictUndoTest, StrictOffRemindsOfALeftRecordOnly) {
  Strict(0);
  EXPECT_FALSE(PrepareStrictRecord());
  EXPECT_TRUE(log.Messages().empty());
  // The record has four lines, but "bad'" cannot be passed on, so the reminder counts 3.
  WriteFileBytes(strictRecordPath, "a\r\nb\r\nbad'\r\nc\r\n");
  EXPECT_FALSE(PrepareStrictRecord());
  EXPECT_EQ(Lines{"Strict is off, but 3 inbound rules that an earlier Strict start disabled are "
                  "still off; Undo Strict enables them again."},
            log.Messages());
  EXPECT_TRUE(standin.Journal().empty());
}

TEST_F(StrictUndoTest, NothingToUndoWithoutARecord) {
  // Having no record counts as success with nothing done: true, one log line and no commands.
  EXPECT_TRUE(UndoStrict());
  EXPECT_EQ(Lines{kNothingToUndo}, log.Messages());
  EXPECT_TRUE(standin.Journal().empty());
}

// Exactly the recorded rules come back; a rule deleted since is counted, a
// line that is not a passable name is logged and never reaches a command.
TEST_F(StrictUndoTest, UndoEnablesExactlyTheRecordedRulesAndDeletesTheRecord) {
  Strict(0);
  Seed("RemoteDesktop-UserMode-In-TCP", "in", "no");
  Seed("WINRM-HTTP-In-TCP", "in", "no");
  Seed("FPS-SMB-In-TCP", "in", "no");
  Seed("*", "in", "no");
  WriteFileBytes(strictRecordPath,
                 "RemoteDesktop-UserMode-In-TCP\r\nGone-Rule\r\n*\r\nFPS-SMB-In-TCP\r\n");
  EXPECT_TRUE(UndoStrict());
  EXPECT_EQ((Lines{"RemoteDesktop-UserMode-In-TCP yes", "WINRM-HTTP-In-TCP no",
                   "FPS-SMB-In-TCP yes", "* no"}),
            Flags());
  EXPECT_TRUE(Logged(
      "Strict record line 3 skipped: not a rule name that can be passed on safely: *"));
  EXPECT_EQ("Strict undone: 2 inbound rules enabled again. 1 recorded rules no longer exist and "
            "were skipped.",
            log.Messages().back());
  EXPECT_FALSE(FileExists(strictRecordPath));
  for (const std::string& command : standin.Journal())
    EXPECT_EQ(std::string::npos, command.find("'*'")) << command;

  log.Clear();
  EXPECT_TRUE(UndoStrict());
  EXPECT_EQ(Lines{kNothingToUndo}, log.Messages());
}

TEST_F(StrictUndoTest, UndoThatFailsKeepsTheRecord) {
  // When the enable command fails, UndoStrict returns false and leaves the record bytes as they
  // were, so a second try has the same names.
  standin.FailWhen("Enable-NetFirewallRule");
  WriteFileBytes(strictRecordPath, "RemoteDesktop-UserMode-In-TCP\r\n");
  EXPECT_FALSE(UndoStrict());
  EXPECT_EQ("Strict not undone: enabling the recorded rules failed (exit code=1); the record is "
            "kept, so Undo Strict can be tried again.",
            log.Messages().back());
  EXPECT_EQ("RemoteDesktop-UserMode-In-TCP\r\n", Record());
}

// The whole round: a Strict start, a second one, and Undo Strict leave every
// inbound rule as it was before the first, across several batches; only
// Core Networking, which Strict keeps on, and the knock rules differ.
TEST_F(StrictUndoTest, StrictThenUndoLeavesTheRulesAsTheyWere) {
  Lines before;
  for (int i = 0; i < 120; ++i) {
    // Name lengths vary so that the enables need several batches; i=41 gives "App-41 {g}", while
    // i=39 gives 39 g's.
    std::string name = "App-" + std::to_string(i) + " {" + std::string(static_cast<size_t>(i % 40), 'g') + "}";
    // i%3==0 disables 40 of the 120 rules, which leaves the 80 that the undo reports.
    const char* enable = i % 3 == 0 ? "no" : "yes";
    Seed(name, "in", enable);
    before.push_back(name + " " + enable);
  }
  Seed("Outbound-Rule", "out", "no");
  before.push_back("Outbound-Rule no");

  ASSERT_TRUE(PrepareStrictRecord());
  ApplyFirewallBaseline(true);
  for (const std::string& flag : Flags()) {
    if (flag.compare(0, 4, "App-") == 0) {
      EXPECT_EQ(" no", flag.substr(flag.size() - 3)) << flag;
    }
  }
  // The second start finds the record and keeps it, even though every App- rule is now off.
  ASSERT_TRUE(PrepareStrictRecord());
  ApplyFirewallBaseline(true);

  standin.ClearJournal();
  log.Clear();
  ASSERT_TRUE(UndoStrict());
  Lines after = Flags();
  // Truncating to the seeded count drops the rules the baseline added after them.
  after.resize(before.size());
  EXPECT_EQ(before, after);
  // The undo line is second to last because Strict is still on, and the reminder follows it.
  EXPECT_EQ("Strict undone: 80 inbound rules enabled again.", log.Messages().at(log.Messages().size() - 2));
  EXPECT_EQ("Strict is still switched on: the next Start disables these rules again.",
            log.Messages().back());
  Lines journal = standin.Journal();
  // More than one command shows the 80 names were split, each batch within
  // kMaxEnableCommandLength.
  EXPECT_LT(1u, journal.size());
  for (const std::string& command : journal) EXPECT_LE(command.size(), kMaxEnableCommandLength);
}

}  // namespace
