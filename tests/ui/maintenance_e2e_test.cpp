// The maintenance commands through the window: Clean Expired, Delete Daderi
// Rules, Reset Windows Firewall, Undo Strict and Clear Log View.
#include <algorithm>
#include <string>

#include "program_fixture.h"

namespace {

const char kOpen[] = "maint-open-0123456789";
const char kClose[] = "maint-close-0123456789";
// The permanent knock rule; Delete Daderi Rules and a successful reset both leave it in place.
const char kPermanentRule[] = "Devededaza_PERMANENT_KNOCK_UDP";
// The text of the confirmation box exactly as it reaches the box, with its CRLF line breaks.
const char kDeleteQuestion[] =
    "Delete all Daderi firewall rules and clear whitelist?\r\n\r\nThis may disconnect current "
    "remote sessions.";

class MaintenanceTest : public ProgramTest {
 protected:
  // Starts with the given TTL, admits 127.0.0.1 and waits for its row.
  void AdmitLocalhost(int port, int ttl) {
    // Only port, passwords and TTL are written; every other setting keeps its default.
    WriteIni("[Auth]\r\nPort=" + std::to_string(port) + "\r\nPassword=" + kOpen +
             "\r\nClosePassword=" + kClose + "\r\nTTL=" + std::to_string(ttl) + "\r\n");
    ASSERT_NO_FATAL_FAILURE(Launch());
    Click(window(), kStartButtonId);
    // The knock is sent only once the server is listening, so it cannot be missed.
    ASSERT_TRUE(WaitForLog("UDP auth server listening on port " + std::to_string(port))) << LogText();
    ASSERT_EQ(0u, RunKnockClient(port, kOpen, false));
    ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=" + std::to_string(ttl))) << LogText();
    // The row in the list view appears after the log line, so it is polled before the rule is
    // checked.
    ASSERT_TRUE(WaitUntil([&] { return WhitelistRows().size() == 1; }));
    // The allow rule is named after the address, with dots replaced by underscores.
    ASSERT_TRUE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
  }

  // The box is looked up by the program's process, so the click must come first.
  MessageBoxView ClickAndWaitForBox(int id) {
    Click(window(), id);
    return WaitForMessageBox(program().id());
  }
};

TEST_F(MaintenanceTest, CleanExpiredWithTheServiceStoppedSweepsTheEntry) {
  ASSERT_NO_FATAL_FAILURE(AdmitLocalhost(29311, 10));
  Click(window(), kStopButtonId);
  ASSERT_TRUE(WaitForLog("Daderi stopped. Existing firewall allow rules are not automatically deleted.")) << LogText();
  // Stopped, nothing sweeps: the entry stays with 0 seconds left.
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<std::vector<std::string>> rows = WhitelistRows();
        return rows.size() == 1 && rows[0][2] == "0";
      },
      15000));
  ASSERT_NO_FATAL_FAILURE(Sync());
  std::vector<std::string> log = LogMessages();
  auto expired = std::find(log.begin(), log.end(), "Whitelist expired: 127.0.0.1");
  ASSERT_NE(log.end(), expired);
  // The expiry must be logged before the last message, which is the cleanup's closing line.
  EXPECT_LT(expired - log.begin(), static_cast<long>(log.size()) - 1);
  EXPECT_EQ("Manual cleanup finished.", log.back());
  EXPECT_TRUE(WhitelistRows().empty());
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
  // The whitelist file is emptied to zero bytes rather than deleted.
  EXPECT_EQ("", ReadFileBytes(dir().File("Daderi_whitelist.txt")));
}

TEST_F(MaintenanceTest, DeleteRulesAnsweredNoChangesNothingYesRemovesThem) {
  ASSERT_NO_FATAL_FAILURE(AdmitLocalhost(29312, 600));
  size_t before = LogMessages().size();
  MessageBoxView box = ClickAndWaitForBox(kDeleteRulesButtonId);
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(kDeleteQuestion, box.text);
  Answer(box, IDNO);
  ASSERT_NO_FATAL_FAILURE(Sync());
  // The No answer adds exactly one log line and nothing else.
  EXPECT_EQ(before + 1, LogMessages().size());
  EXPECT_EQ(1u, WhitelistRows().size());
  EXPECT_TRUE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));

  box = ClickAndWaitForBox(kDeleteRulesButtonId);
  ASSERT_NE(nullptr, box.box);
  Answer(box, IDYES);
  ASSERT_TRUE(WaitForLog("All Daderi firewall rules deleted.")) << LogText();
  // Yes stops the running service once before the rules go.
  EXPECT_EQ(1, CountLog("Stopping Daderi..."));
  EXPECT_TRUE(WaitUntil([&] { return WhitelistRows().empty(); }));
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
  EXPECT_TRUE(HasRule(kPermanentRule));
  // The status line shows the stopped state, the same port and an empty whitelist; only its start
  // is compared.
  EXPECT_TRUE(WaitUntil([&] { return Status().rfind("Status: STOPPED | UDP Port: 29312 | Whitelist: 0 |", 0) == 0; }))
      << Status();
}

TEST_F(MaintenanceTest, ResetThatFailsShowsTheErrorBox) {
  // Makes the netsh command containing "advfirewall reset" fail, so the program gets exit code 1.
  standin().FailWhen("advfirewall reset");
  ASSERT_NO_FATAL_FAILURE(AdmitLocalhost(29313, 600));
  MessageBoxView box = ClickAndWaitForBox(kResetFirewallButtonId);
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(0u, box.text.find("Restore Windows Firewall factory default settings and rules?"));
  Answer(box, IDYES);
  // The earlier box is passed in, so the wait returns the new error box and not the question.
  box = WaitForMessageBox(program().id(), box.box);
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(
      "Firewall reset command returned an error.\r\nPlease check the log and make sure the "
      "program is running as Administrator.",
      box.text);
  EXPECT_EQ(1, CountLog("Firewall reset may have failed. netsh exit code=1"));
  Answer(box, IDOK);
  // The whitelist is cleared even though the reset failed, and the success message is never
  // logged.
  EXPECT_TRUE(WaitUntil([&] { return WhitelistRows().empty(); }));
  EXPECT_EQ(0, CountLog("Windows Firewall factory default settings restored."));
}

TEST_F(MaintenanceTest, ResetThatSucceedsRecreatesThePermanentRule) {
  ASSERT_NO_FATAL_FAILURE(AdmitLocalhost(29314, 600));
  MessageBoxView box = ClickAndWaitForBox(kResetFirewallButtonId);
  ASSERT_NE(nullptr, box.box);
  Answer(box, IDYES);
  box = WaitForMessageBox(program().id(), box.box);
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(0u, box.text.find("Windows Firewall factory default settings restored.\r\n"));
  EXPECT_EQ(1, CountLog("Whitelist cleared. Permanent UDP knock rule has been recreated."));
  // After a reset only the permanent rule is left among the rules.
  EXPECT_EQ(std::vector<std::string>{kPermanentRule}, standin().RuleNames());
  Answer(box, IDOK);
  EXPECT_TRUE(WaitUntil([&] { return WhitelistRows().empty(); }));
}

// A Start with Strict switches the rules off and records them; the button
// switches exactly those on again while the knock service goes on.
TEST_F(MaintenanceTest, UndoStrictButtonEnablesWhatStrictDisabled) {
  // The Remote Desktop rule is on, so Strict switches it off and records it.
  standin().SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}, {"enable", "yes"}}});
  // Already off, so Strict records nothing for it and Undo must leave it off.
  standin().SeedRule({"WINRM-HTTP-In-TCP", {{"dir", "in"}, {"enable", "no"}}});
  // Its group field puts it among the Core Networking rules, which Strict keeps on.
  standin().SeedRule(
      {"CoreNet-DHCP-In", {{"dir", "in"}, {"enable", "yes"}, {"group", "@FirewallAPI.dll,-25000"}}});
  WriteIni(std::string("[Auth]\r\nPort=29315\r\nPassword=") + kOpen + "\r\nClosePassword=" +
           kClose + "\r\nStrictDisableOldInboundRules=1\r\n");
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_EQ("Undo Strict", ControlText(window(), kUndoStrictButtonId));
  MessageBoxView box = ClickAndWaitForBox(kStartButtonId);
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(0u, box.text.find("STRICT mode will disable all existing inbound firewall rules."));
  Answer(box, IDYES);
  ASSERT_TRUE(WaitForLog("UDP auth server listening on port 29315")) << LogText();
  EXPECT_EQ(1, CountLog("Core Networking rules kept enabled.")) << LogText();
  // Only the rule that Strict actually switched off is saved.
  EXPECT_EQ("RemoteDesktop-UserMode-In-TCP\r\n",
            ReadFileBytes(dir().File("Daderi_strict_saved.txt")));
  EXPECT_EQ("no", standin().Rules().at(0).Field("enable"));
  EXPECT_EQ("yes", standin().Rules().at(2).Field("enable"));
  Screenshot("strict");

  Click(window(), kUndoStrictButtonId);
  ASSERT_TRUE(WaitForLog("Strict undone: 1 inbound rules enabled again.")) << LogText();
  EXPECT_EQ("yes", standin().Rules().at(0).Field("enable"));
  EXPECT_EQ("no", standin().Rules().at(1).Field("enable"));
  EXPECT_FALSE(FileExists(dir().File("Daderi_strict_saved.txt")));
  // Undo does not stop the knock service.
  EXPECT_TRUE(WaitUntil([&] { return Status().rfind("Status: RUNNING", 0) == 0; })) << Status();

  // The saved file is gone, so a second Undo has nothing to switch on.
  Click(window(), kUndoStrictButtonId);
  EXPECT_TRUE(WaitForLog("Nothing to undo: Strict has not disabled any rule.")) << LogText();
}

TEST_F(ProgramTest, ClearLogViewEmptiesThePaneOnly) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  Click(window(), kClearLogButtonId);
  // Only the pane is emptied: LogMessages below still begins with the first message of the run.
  ASSERT_TRUE(WaitUntil([&] { return LogPane().empty(); }));
  EXPECT_EQ("Program started.", LogMessages().at(0));
  ASSERT_NO_FATAL_FAILURE(Sync());
  std::string pane = LogPane();
  // Lines written after the clear appear in the pane again, each starting with its bracketed
  // prefix.
  EXPECT_EQ(0u, pane.find("["));
  EXPECT_NE(std::string::npos, pane.find("] Manual cleanup finished.\r\n")) << pane;
  EXPECT_EQ(std::string::npos, pane.find("Program started."));
}

}  // namespace
