/*
 * Drives the Delete Rules and Reset Firewall maintenance commands through a table of cases, then
 * checks the log lines, the tool command journal, the message boxes, the whitelist and the
 * remaining rule names against each case. Every case seeds one admitted address and the permanent
 * knock rule first. A case may start the service, make the tool fail or hide it from PATH. A
 * further test holds a worker in its restore while rules are deleted. RemoveProgramRules tests
 * check that only the program's rules go, with or without the bulk delete.
 */
#include "maintenance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data_files.h"
#include "knock_run.h"
#include "knock_service_fixture.h"
#include "knock_service.h"
#include "test_environment.h"
#include "whitelist.h"
#include "whitelist_seed.h"

namespace {

// The bulk delete command the journal must show; the failing delete cases script their exit code
// under "Get-NetFirewallRule", a part of this text.
const char kP1[] =
    "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetFirewallRule "
    "-DisplayName 'Daderi_*' -ErrorAction SilentlyContinue | Remove-NetFirewallRule\"";
const char kReset[] = "netsh advfirewall reset";
const char kPermanent[] = "Devededaza_PERMANENT_KNOCK_UDP";
// Third of the three lines a running service logs when a command stops it; they are put ahead of a
// case's expected lines.
const char kStoppedLine[] = "Daderi stopped. Existing firewall allow rules are not automatically deleted.";

enum Command { kDeleteRules, kResetFirewall };
// kToolFails scripts exit code 5 for the command; kToolMissing points PATH at an empty directory
// during the command.
enum Tool { kToolWorks, kToolFails, kToolMissing };

// One row of the table; name becomes the test's name, and answer is the operator's reply to the
// question box.
struct MaintenanceCase {
  const char* name;
  Command command;
  int answer;
  bool running;
  Tool tool;
  std::vector<std::string> lines;     // "%port" stands for the knock port
  std::vector<std::string> commands;  // likewise
  std::vector<const char*> boxes;     // after the question
  // True when both the in-memory whitelist and the whitelist file must end up empty.
  bool cleared;
  bool rulesKept;  // else only the permanent knock rule is left
};

// Only the first "%port" is replaced (5 is its length): "UDP %port" with port 40000 becomes "UDP
// 40000", and a text without it comes back unchanged.
std::string WithPort(std::string text, uint16_t port) {
  size_t at = text.find("%port");
  if (at != std::string::npos) text.replace(at, 5, std::to_string(port));
  return text;
}

std::vector<std::string> WithPort(const std::vector<std::string>& texts, uint16_t port) {
  std::vector<std::string> out;
  for (const std::string& t : texts) out.push_back(WithPort(t, port));
  return out;
}

class MaintenanceTest : public KnockServiceTest,
                        public ::testing::WithParamInterface<MaintenanceCase> {
 protected:
  // One admitted address with its rule, and the permanent knock rule.
  void SeedState() {
    // Expiry 600 seconds ahead, so the address is still admitted when the command runs.
    AdmitUntil("10.0.0.7", clock_.Now() + 600);
    // The permanent rule is seeded only when it is missing, so the table holds that name once.
    std::vector<std::string> held = firewall_.RuleNames();
    if (std::find(held.begin(), held.end(), kPermanent) == held.end())
      firewall_.SeedRule({kPermanent, {}});
    // Snapshot compared with the final rule table in the cases that keep the rules.
    seeded_ = firewall_.RuleNames();
  }

  // The rule table as the seed left it.
  std::vector<std::string> seeded_;
};

TEST_P(MaintenanceTest, AsksStopsChangesAndReports) {
  const MaintenanceCase& c = GetParam();
  if (c.tool == kToolMissing && !FirewallToolsFoundThroughPath())
    GTEST_SKIP() << "the firewall tools cannot be hidden from this build";
  if (c.running) StartAndWaitListening();
  SeedState();
  // Cases that do not clear must leave the file byte for byte as it was here.
  std::string whitelistBefore = files_.WhitelistBytes();
  // Emptied so that only the command's own tool calls and log lines are compared, not those of the
  // seed or the start.
  firewall_.ClearJournal();
  log_.Clear();
  const char* failing = c.command == kDeleteRules ? "Get-NetFirewallRule" : kReset;
  if (c.tool == kToolFails) firewall_.Script(failing, 5);
  ScopedTempDir emptyDir;
  std::unique_ptr<ScopedEnvironmentVariable> path;
  // The override is released right after the command, before any check.
  if (c.tool == kToolMissing) path.reset(new ScopedEnvironmentVariable("PATH", emptyDir.path()));
  // Queued before the command, so the question box receives it.
  operator_.Answer(c.answer);

  if (c.command == kDeleteRules) {
    DeleteRulesCommand();
  } else {
    ResetFirewallCommand();
  }
  path.reset();

  std::vector<ScriptedOperator::Box> boxes = operator_.Shown();
  // The question box comes first, then exactly the boxes the case lists.
  ASSERT_EQ(1 + c.boxes.size(), boxes.size());
  if (c.command == kDeleteRules) {
    EXPECT_EQ(kDeleteRulesQuestion, boxes[0].text);
    EXPECT_EQ(kBoxYesNo | kBoxIconWarning, boxes[0].style);
  } else {
    EXPECT_EQ(kResetFirewallQuestion, boxes[0].text);
    // Reset differs from delete only in also setting the second-button default.
    EXPECT_EQ(kBoxYesNo | kBoxIconWarning | kBoxDefaultButton2, boxes[0].style);
  }
  for (size_t i = 0; i < c.boxes.size(); ++i) EXPECT_EQ(c.boxes[i], boxes[i + 1].text);

  std::vector<std::string> lines = WithPort(c.lines, port_);
  // The stop lines lead because the command stops the service before it changes anything.
  if (c.running)
    lines.insert(lines.begin(), {"Stopping Daderi...", "Worker stopped.", kStoppedLine});
  EXPECT_EQ(lines, ServiceLines());
  EXPECT_EQ(WithPort(c.commands, port_), firewall_.Journal());
  EXPECT_FALSE(IsServiceRunning());
  if (c.cleared) {
    EXPECT_TRUE(WhitelistAddresses().empty());
    EXPECT_EQ("", files_.WhitelistBytes());
  } else {
    EXPECT_EQ(std::vector<std::string>{"10.0.0.7"}, WhitelistAddresses());
    EXPECT_EQ(whitelistBefore, files_.WhitelistBytes());
  }
  // Without rulesKept, the permanent knock rule must be the only rule left.
  EXPECT_EQ(c.rulesKept ? seeded_ : std::vector<std::string>{kPermanent}, firewall_.RuleNames());
}

// Used with the delete just above, after a successful reset, to recreate the knock rule on the
// current port.
const char kAddPermanent[] =
    "netsh advfirewall firewall add rule name=\"Devededaza_PERMANENT_KNOCK_UDP\" dir=in "
    "action=allow protocol=UDP localport=%port profile=any enable=yes";
const char kDeletePermanent[] =
    "netsh advfirewall firewall delete rule name=\"Devededaza_PERMANENT_KNOCK_UDP\"";
const bool kSeeded = true;
const bool kOnlyPermanent = false;
const std::vector<std::string> kDeleteDone{"All Daderi firewall rules deleted."};
const std::vector<std::string> kResetDone{
    "Restoring Windows Firewall factory defaults...",
    "Windows Firewall factory default settings restored.",
    "Permanent UDP knock rule enabled: UDP %port",
    "Whitelist cleared. Permanent UDP knock rule has been recreated."};

// A failing delete still logs done and clears the whitelist but keeps the rules. A missing tool
// leaves an empty journal and logs exit code -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaintenanceTest,
    ::testing::Values(
        MaintenanceCase{"delete_no", kDeleteRules, kAnswerNo, false, kToolWorks, {}, {}, {},
                        false, kSeeded},
        MaintenanceCase{"delete_yes", kDeleteRules, kAnswerYes, false, kToolWorks, kDeleteDone,
                        {kP1}, {}, true, kOnlyPermanent},
        MaintenanceCase{"delete_yes_running", kDeleteRules, kAnswerYes, true, kToolWorks,
                        kDeleteDone, {kP1}, {}, true, kOnlyPermanent},
        MaintenanceCase{"delete_tool_fails", kDeleteRules, kAnswerYes, false, kToolFails,
                        kDeleteDone, {kP1}, {}, true, kSeeded},
        MaintenanceCase{"reset_no", kResetFirewall, kAnswerNo, false, kToolWorks, {}, {}, {},
                        false, kSeeded},
        MaintenanceCase{"reset_yes", kResetFirewall, kAnswerYes, false, kToolWorks, kResetDone,
                        {kReset, kDeletePermanent, kAddPermanent}, {kResetDoneText}, true,
                        kOnlyPermanent},
        MaintenanceCase{"reset_yes_running", kResetFirewall, kAnswerYes, true, kToolWorks,
                        kResetDone, {kReset, kDeletePermanent, kAddPermanent}, {kResetDoneText},
                        true, kOnlyPermanent},
        MaintenanceCase{"reset_fails", kResetFirewall, kAnswerYes, false, kToolFails,
                        {"Restoring Windows Firewall factory defaults...",
                         "Firewall reset may have failed. netsh exit code=5"},
                        {kReset}, {kResetFailedText}, true, kSeeded},
        MaintenanceCase{"reset_tool_missing", kResetFirewall, kAnswerYes, false, kToolMissing,
                        {"Restoring Windows Firewall factory defaults...",
                         "Firewall reset may have failed. netsh exit code=-1"},
                        {}, {kResetFailedText}, true, kSeeded}),
    CaseName());

// Delete Daderi Rules gives up waiting for a worker held in its restore;
// released, that worker adds no allow rule and writes no whitelist back.
TEST_F(KnockServiceTest, DeleteRulesDuringAHeldRestoreLeavesNoAllowRule) {
  // Every entry expires 600 seconds ahead, so the start restores all three.
  const std::string expiry = " " + std::to_string(clock_.Now() + 600) + "\n";
  WriteFileBytes(whitelistFilePath,
                 "10.0.0.1" + expiry + "10.0.0.2" + expiry + "10.0.0.3" + expiry);
  const char kFirstRestoreCommand[] = "name=\"Daderi_ALLOW_TCP_10_0_0_1\"";
  // The worker stops at the first address's allow rule, in the middle of its restore.
  firewall_.Hold(kFirstRestoreCommand);
  StartKnockService();
  ASSERT_TRUE(firewall_.WaitUntilHeld(kFirstRestoreCommand));
  operator_.Answer(kAnswerYes);
  DeleteRulesCommand();
  // A wait of 0 means the line must already be logged when the command returns, while the worker
  // is still held.
  ASSERT_TRUE(log_.WaitFor("All Daderi firewall rules deleted.", 0));
  firewall_.Release();
  // Waits up to 30000 until no worker is left.
  ASSERT_TRUE(WaitForWorkers(0, 30000)) << "the left-behind worker did not end";

  // No rule left may start with "Daderi_ALLOW_"; find must not return 0.
  for (const std::string& name : firewall_.RuleNames())
    EXPECT_NE(0u, name.find("Daderi_ALLOW_")) << name;
  EXPECT_TRUE(WhitelistAddresses().empty());
  EXPECT_EQ("", files_.WhitelistBytes());
  EXPECT_EQ(0, CountLines("Whitelist restored: 10.0.0.1"));
}

}  // namespace

namespace {

// Uninstalling takes every rule of the program away, and nobody else's.
class RemoveProgramRulesTest : public KnockServiceTest {
 protected:
  // Seeds the permanent rule, the knock rule of the current port, one for port 1234, an allow rule
  // and one rule of another program.
  void SeedRules() {
    for (const std::string& name :
         {std::string(kPermanent), "Daderi_KNOCK_UDP_" + std::to_string(port_),
          std::string("Daderi_KNOCK_UDP_1234"), std::string("Daderi_ALLOW_TCP_10_0_0_7"),
          std::string("Remote Desktop - User Mode (TCP-In)")})
      firewall_.SeedRule({name, {}});
  }
};

TEST_F(RemoveProgramRulesTest, LeavesOnlyOtherRules) {
  SeedRules();
  EXPECT_TRUE(RemoveProgramRules());
  EXPECT_EQ(std::vector<std::string>{"Remote Desktop - User Mode (TCP-In)"}, firewall_.RuleNames());
  EXPECT_EQ((std::vector<std::string>{"Removing every Devededaza firewall rule...",
                                      "Nothing to undo: Strict has not disabled any rule.",
                                      "Every Devededaza firewall rule removed."}),
            ServiceLines());
  // A full success asks nothing and shows no box.
  EXPECT_TRUE(operator_.Shown().empty());
}

// Without the bulk delete the rules it would take are left, and it says so;
// the knock rules named by the program still go.
TEST_F(RemoveProgramRulesTest, ReportsAFailedBulkDelete) {
  SeedRules();
  // The bulk delete exits with 3; the permanent rule and the current port's knock rule go anyway,
  // as the program names them.
  firewall_.Script("Get-NetFirewallRule", 3);
  EXPECT_FALSE(RemoveProgramRules());
  EXPECT_EQ((std::vector<std::string>{"Daderi_KNOCK_UDP_1234", "Daderi_ALLOW_TCP_10_0_0_7",
                                      "Remote Desktop - User Mode (TCP-In)"}),
            firewall_.RuleNames());
  EXPECT_EQ(1, CountLines("Removing the Daderi firewall rules may have failed. exit code=3"));
  EXPECT_EQ(0, CountLines("Every Devededaza firewall rule removed."));
}

// Where PowerShell's firewall cmdlets are missing, the rules the program can
// name still go: those of every address in the whitelist file, expired or
// not, and the knock rules. Strict's record is kept for a later undo.
TEST_F(RemoveProgramRulesTest, RulesItCanNameGoWithoutPowerShell) {
  SeedRules();
  firewall_.SeedRule({"Daderi_ALLOW_UDP_10_0_0_7", {}});
  firewall_.SeedRule({"Daderi_ALLOW_TCP_192_168_1_9", {}});
  WriteFileBytes(whitelistFilePath, "10.0.0.7 " + std::to_string(clock_.Now() + 60) +
                                        "\r\n192.168.1.9 1000\r\n");
  firewall_.Script("Get-NetFirewallRule", 3);
  EXPECT_FALSE(RemoveProgramRules());
  EXPECT_EQ((std::vector<std::string>{"Daderi_KNOCK_UDP_1234", "Remote Desktop - User Mode (TCP-In)"}),
            firewall_.RuleNames());
  EXPECT_EQ(1, CountLines("Removing the Daderi firewall rules may have failed. exit code=3"));
}

}  // namespace
