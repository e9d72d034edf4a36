/*
 * Drives the knock service's unattended start, where no window or operator is asked, against a
 * fixture that records the log, the operator prompts and the firewall commands. Each test writes
 * an INI file, starts through StartUnattended, waits for the listener, and then checks log order,
 * the firewall journal, the Strict record file and SnapshotSettings. Reloads, Undo Strict and the
 * maintenance actions are called on a service that is already running, and each one is expected to
 * leave it listening. AdmitPorts is checked twice: directly through RefuseStart, and end to end
 * through a start and a reload.
 */
#include "unattended_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compat.h"
#include "data_files.h"
#include "knock_service_fixture.h"
#include "knock_service.h"
#include "settings_fields.h"
#include "start_checks.h"
#include "test_support.h"

namespace {

// Expected in every restart sequence, between the worker stopping and the next worker starting.
const char kStoppedLine[] =
    "Daderi stopped. Existing firewall allow rules are not automatically deleted.";
// Strict tests look for this exact string in the firewall journal to tell whether the disabling
// was run.
const char kStrictCommand[] = "netsh advfirewall firewall set rule name=all dir=in new enable=no";

class UnattendedServiceTest : public KnockServiceTest {
 protected:
  // Builds an [Auth] section with CRLF line ends. The more argument is appended as given, so each
  // of its entries must end in CRLF itself.
  void WriteIni(int port, const std::string& open, const std::string& close,
                const std::string& more = "") {
    WriteFileBytes(iniFilePath, "[Auth]\r\nPort=" + std::to_string(port) + "\r\nPassword=" + open +
                                    "\r\nClosePassword=" + close + "\r\n" + more);
  }
  void WaitListening(uint16_t port) {
    // Uses ASSERT inside a helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test
    // when the listener never comes up within 30 s.
    ASSERT_EQ(RunProgress::kListening, WaitKnockServiceListening(30000));
    EXPECT_TRUE(log_.WaitFor("UDP auth server listening on port " + std::to_string(port)));
  }
  // Each admission of a test comes after a clean log, so one line is its own.
  void Admit(KnockSender& sender, uint16_t port) {
    ASSERT_TRUE(sender.Send(port, kOpenPassword));
    // sender.seen() is the source address as the service saw it. Both lines must appear before the
    // admission counts as done.
    ASSERT_TRUE(log_.WaitFor("OPEN AUTH OK: " + sender.seen(), 30000));
    ASSERT_TRUE(log_.WaitFor("Firewall allow rules added for IP: " + sender.seen(), 30000));
  }
};

// The name field becomes the parameterized test's name through CaseName(), and exitCode is what
// StartUnattended must return.
struct RefusalCase {
  const char* name;
  std::string open, close;
  const char* line;  // the refusal's text on one line
  uint32_t exitCode;
};

class UnattendedRefusalTest : public UnattendedServiceTest,
                              public ::testing::WithParamInterface<RefusalCase> {};

// The window's refusals, written as log lines: nobody is asked, nothing runs.
TEST_P(UnattendedRefusalTest, LogsTheRefusalAndReturnsItsExitCode) {
  const RefusalCase& c = GetParam();
  WriteIni(port_, c.open, c.close);
  EXPECT_EQ(c.exitCode, StartUnattended());
  // The log must hold exactly one message, so a refusal logs nothing before or after its own line.
  EXPECT_EQ(std::vector<std::string>{std::string("Start refused: ") + c.line}, log_.Messages());
  EXPECT_TRUE(operator_.Shown().empty());
  EXPECT_TRUE(firewall_.Journal().empty());
  EXPECT_FALSE(IsServiceRunning());
}

// Passwords of 15 characters fall short while 20 pass. Equal passwords and either built-in
// password are refused too, each with its own exit code from 1 to 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedRefusalTest,
    ::testing::Values(
        RefusalCase{"open_15", std::string(15, 'o'), std::string(20, 'c'),
                    kOpenPasswordTooShortText, 1},
        RefusalCase{"close_15", std::string(20, 'o'), std::string(15, 'c'),
                    kClosePasswordTooShortText, 2},
        RefusalCase{"equal", std::string(20, 'p'), std::string(20, 'p'), kPasswordsEqualText, 3},
        RefusalCase{"built_in_open", kDefaultOpenPassword, std::string(20, 'c'),
                    "The Open password is still the built-in one, which everybody who has this "
                    "program knows. Choose an Open password of your own.",
                    4},
        RefusalCase{"built_in_close", std::string(20, 'o'), kDefaultClosePassword,
                    "The Close password is still a built-in one, which everybody who has this "
                    "program knows. Choose a Close password of your own.",
                    5}),
    CaseName());

TEST_F(UnattendedServiceTest, StrictModeIsAppliedWithoutAQuestion) {
  // StrictDisableOldInboundRules=1 turns Strict on from the INI file; the test then expects no
  // prompt.
  WriteIni(port_, kOpenPassword, kClosePassword, "StrictDisableOldInboundRules=1\r\n");
  ASSERT_EQ(0u, StartUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(port_));
  EXPECT_TRUE(operator_.Shown().empty());
  // The settings notice comes before the worker starts, and the disabling happens inside the
  // worker.
  EXPECT_TRUE(LinesInOrder({"STRICT mode is switched on in the settings: applied without a question.",
                            "Worker starting...",
                            "STRICT mode enabled: disabling all existing inbound rules."}));
  std::vector<std::string> journal = firewall_.Journal();
  EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), kStrictCommand));
}

// Nothing could enable the rules again, so they stay on; the service still
// listens behind its default block.
TEST_F(UnattendedServiceTest, StrictIsNotAppliedWhenTheRulesCannotBeListed) {
  // Listing the enabled inbound rules fails, and the seeded enabled rule shows that nothing was
  // switched off.
  firewall_.FailWhen("Get-NetFirewallRule -Direction Inbound");
  firewall_.SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}, {"enable", "yes"}}});
  WriteIni(port_, kOpenPassword, kClosePassword, "StrictDisableOldInboundRules=1\r\n");
  ASSERT_EQ(0u, StartUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(port_));
  EXPECT_TRUE(LinesInOrder({"Worker starting...",
                            "Strict not applied: the enabled inbound rules could not be listed, so "
                            "they could not be enabled again later.",
                            ListeningLine()}));
  EXPECT_EQ(0, CountLines("STRICT mode enabled: disabling all existing inbound rules."));
  std::vector<std::string> journal = firewall_.Journal();
  EXPECT_EQ(journal.end(), std::find(journal.begin(), journal.end(), kStrictCommand));
  EXPECT_EQ("yes", firewall_.Rules().at(0).Field("enable"));
  // With no list to record, no Strict record file is written.
  EXPECT_FALSE(FileExists(strictRecordPath));
}

// Undo Strict on the service's control: the rules come back, the run goes on.
TEST_F(UnattendedServiceTest, StrictStartRecordsAndUndoKeepsTheServiceListening) {
  firewall_.SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}, {"enable", "yes"}}});
  WriteIni(port_, kOpenPassword, kClosePassword, "StrictDisableOldInboundRules=1\r\n");
  ASSERT_EQ(0u, StartUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(port_));
  // The record holds one disabled rule name per line with CRLF; it is what Undo Strict reads back.
  EXPECT_EQ("RemoteDesktop-UserMode-In-TCP\r\n", ReadFileBytes(strictRecordPath));
  EXPECT_EQ("no", firewall_.Rules().at(0).Field("enable"));

  // Undo runs on the live service: it enables the recorded rules, deletes the record, and does not
  // stop the listener.
  UndoStrictUnattended();
  EXPECT_EQ(1, CountLines("Strict undone: 1 inbound rules enabled again."));
  EXPECT_EQ("yes", firewall_.Rules().at(0).Field("enable"));
  EXPECT_FALSE(FileExists(strictRecordPath));
  EXPECT_TRUE(IsServiceRunning());
  KnockSender a(LoopbackSource(22));
  ASSERT_NO_FATAL_FAILURE(Admit(a, port_));
}

TEST_F(UnattendedServiceTest, StartWithStrictOffRemindsOfRulesLeftOff) {
  // A record left by an earlier Strict start naming two rules. With Strict off it is only reported
  // and kept, since nothing enabled those rules.
  WriteFileBytes(strictRecordPath, "RemoteDesktop-UserMode-In-TCP\r\nFPS-SMB-In-TCP\r\n");
  WriteIni(port_, kOpenPassword, kClosePassword);
  ASSERT_EQ(0u, StartUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(port_));
  EXPECT_EQ(1, CountLines("Strict is off, but 2 inbound rules that an earlier Strict start "
                          "disabled are still off; Undo Strict enables them again."));
  EXPECT_TRUE(FileExists(strictRecordPath));
}

// The form's bounds and fallbacks hold for values the INI file gives.
TEST_F(UnattendedServiceTest, IniValuesAreHeldToTheFormBounds) {
  // TTL=5 and MaxFailPerMinute=0 are out of the form's range. They come back as 1800 and 10, and
  // the admission below uses TTL=1800.
  WriteIni(port_, kOpenPassword, kClosePassword, "TTL=5\r\nMaxFailPerMinute=0\r\n");
  ASSERT_EQ(0u, StartUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(port_));
  EXPECT_EQ(1800, SnapshotSettings().TTL);
  EXPECT_EQ(10, SnapshotSettings().MaxFailPerMinute);
  KnockSender a(LoopbackSource(21));
  ASSERT_NO_FATAL_FAILURE(Admit(a, port_));
  EXPECT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
}

TEST_F(UnattendedServiceTest, ReloadTakesNewValuesAndRestartsOnlyForANewPort) {
  WriteIni(port_, kOpenPassword, kClosePassword);
  ASSERT_EQ(0u, StartUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(port_));

  // Refused values are not taken: the service runs on with its own.
  WriteIni(port_, "short", kClosePassword);
  EXPECT_EQ(0u, ReloadUnattended());
  EXPECT_EQ(1, CountLines(std::string("Config not taken: ") + kOpenPasswordTooShortText));
  EXPECT_STREQ(kOpenPassword, SnapshotSettings().Password);

  // Same port: the values are in force at once, the run goes on.
  WriteIni(port_, kOpenPassword, kClosePassword, "TTL=700\r\n");
  EXPECT_EQ(0u, ReloadUnattended());
  EXPECT_EQ(1, CountLines("Config reloaded: " + std::string(iniFilePath)));
  EXPECT_EQ(700, SnapshotSettings().TTL);
  // A reload on the same port takes effect without a stop.
  EXPECT_EQ(0, CountLines("Stopping Daderi..."));

  uint16_t newPort = FreeUdpPort();
  WriteIni(newPort, kOpenPassword, kClosePassword, "TTL=700\r\n");
  EXPECT_EQ(0u, ReloadUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(newPort));
  // A new port restarts the worker: the full stop sequence runs and then a new listener starts on
  // newPort.
  EXPECT_TRUE(LinesInOrder({"Stopping Daderi...", "Worker stopped.", kStoppedLine,
                            "Worker starting...",
                            "UDP auth server listening on port " + std::to_string(newPort)}));
  KnockSender a(LoopbackSource(22));
  ASSERT_NO_FATAL_FAILURE(Admit(a, newPort));
  EXPECT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=700"));
}

// A service exists to keep the door usable: after the maintenance work it
// applies its baseline again and listens on.
TEST_F(UnattendedServiceTest, MaintenanceWorkIsFollowedByANewRun) {
  WriteIni(port_, kOpenPassword, kClosePassword);
  ASSERT_EQ(0u, StartUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(port_));
  KnockSender a(LoopbackSource(23));
  ASSERT_NO_FATAL_FAILURE(Admit(a, port_));
  std::string portRule = "Daderi_KNOCK_UDP_" + std::to_string(port_);

  // Clearing the log lets LinesInOrder and ServiceLines see only the step that follows.
  log_.Clear();
  // Deleting all rules stops the run, then a new run re-applies the knock port rule. The whitelist
  // and the admitted address's allow rules stay gone.
  EXPECT_EQ(0u, DeleteRulesUnattended());
  ASSERT_EQ(RunProgress::kListening, WaitKnockServiceListening(30000)) << ServiceText();
  EXPECT_TRUE(LinesInOrder({"Stopping Daderi...", kStoppedLine,
                            "All Daderi firewall rules deleted.", "Worker starting...", "Permanent UDP knock rule enabled: UDP " +
                                                      std::to_string(port_),
                            ListeningLine()}));
  EXPECT_TRUE(WhitelistAddresses().empty());
  EXPECT_TRUE(AllowRulesOf(a.seen()).empty());
  std::vector<std::string> rules = firewall_.RuleNames();
  EXPECT_NE(rules.end(), std::find(rules.begin(), rules.end(), portRule));

  ASSERT_NO_FATAL_FAILURE(Admit(a, port_));
  log_.Clear();
  // Even a failed reset, logged with netsh's exit code 1, is followed by a new run and asks the
  // operator nothing.
  firewall_.FailWhen("netsh advfirewall reset");
  EXPECT_EQ(0u, ResetFirewallUnattended());
  ASSERT_EQ(RunProgress::kListening, WaitKnockServiceListening(30000)) << ServiceText();
  EXPECT_TRUE(LinesInOrder({"Restoring Windows Firewall factory defaults...",
                            "Firewall reset may have failed. netsh exit code=1",
                            "Worker starting...", ListeningLine()}));
  EXPECT_TRUE(operator_.Shown().empty());
  EXPECT_TRUE(WhitelistAddresses().empty());

  log_.Clear();
  CleanExpiredUnattended();
  // Cleanup restarts nothing, so its one line is all the service logs.
  EXPECT_EQ(std::vector<std::string>{"Manual cleanup finished."}, ServiceLines());
  EXPECT_TRUE(IsServiceRunning());
}

// ---- AdmitPorts ----

const char kAdmitPortsBadLine[] =
    "AdmitPorts in Daderi.ini is not a port list. Give entries such as tcp/3389,udp/3389,tcp/22 "
    "or the presets rdp, ssh and winrm, or leave it empty for every port.";

// A list that cannot be read must not fall back to every port: the start is
// refused with its own text and exit code; an empty or readable one passes.
TEST(StartChecks, AdmitPortsMustBeAPortList) {
  // Surrounding spaces and upper-case presets pass. Refused are port 0 and 65536, a leading zero,
  // an unknown preset, a trailing comma, a semicolon separator and a protocol other than tcp or
  // udp.
  const struct {
    const char* admitPorts;
    bool refused;
  } cases[] = {
      {"", false},
      {"  ", false},
      {"rdp", false},
      {" tcp/3389, udp/3389 ,SSH,winrm ", false},
      {"tcp/0", true},
      {"tcp/65536", true},
      {"tcp/022", true},
      {"ftp", true},
      {"tcp/22,", true},
      {"tcp/22;udp/53", true},
      {"icmp/8", true},
  };
  SettingsRecord settings;
  {
    DataFilesInTemp files;
    // The snapshot is taken while the DataFilesInTemp object is in scope, and the copy is then
    // used after that scope ends.
    settings = SnapshotSettings();
  }
  // Valid passwords leave AdmitPorts as the only possible reason for a refusal.
  CopyText(settings.Password, sizeof settings.Password, std::string(20, 'o').c_str());
  CopyText(settings.ClosePassword, sizeof settings.ClosePassword, std::string(20, 'c').c_str());
  for (const auto& c : cases) {
    CopyText(settings.AdmitPorts, sizeof settings.AdmitPorts, c.admitPorts);
    const StartRefusal* refusal = RefuseStart(settings);
    if (!c.refused) {
      EXPECT_EQ(nullptr, refusal) << c.admitPorts;
      continue;
    }
    ASSERT_NE(nullptr, refusal) << c.admitPorts;
    EXPECT_STREQ(kAdmitPortsBadText, refusal->text) << c.admitPorts;
    EXPECT_EQ(6u, refusal->serviceExitCode) << c.admitPorts;
    char line[512];
    // Flattens the refusal text into the one-line form that the log uses after "Start refused: ".
    RefusalOnOneLine(*refusal, line, sizeof line);
    EXPECT_STREQ(kAdmitPortsBadLine, line);
  }
}

TEST_F(UnattendedServiceTest, UnreadableAdmitPortsRefusesTheStartAndIsNotTakenByAReload) {
  // telnet is no preset, so the start returns 6, logs only the refusal and runs no firewall
  // command.
  WriteIni(port_, kOpenPassword, kClosePassword, "AdmitPorts=rdp,telnet\r\n");
  EXPECT_EQ(6u, StartUnattended());
  EXPECT_EQ(std::vector<std::string>{std::string("Start refused: ") + kAdmitPortsBadLine},
            log_.Messages());
  EXPECT_TRUE(firewall_.Journal().empty());
  EXPECT_FALSE(IsServiceRunning());

  WriteIni(port_, kOpenPassword, kClosePassword, "AdmitPorts=rdp\r\n");
  ASSERT_EQ(0u, StartUnattended());
  ASSERT_NO_FATAL_FAILURE(WaitListening(port_));
  // The bad AdmitPorts refuses the whole file, so TTL=700 is not taken either and TTL stays at
  // 1800.
  WriteIni(port_, kOpenPassword, kClosePassword, "AdmitPorts=rdp,telnet\r\nTTL=700\r\n");
  EXPECT_EQ(0u, ReloadUnattended());
  EXPECT_EQ(1, CountLines(std::string("Config not taken: ") + kAdmitPortsBadLine));
  EXPECT_STREQ("rdp", SnapshotSettings().AdmitPorts);
  EXPECT_EQ(1800, SnapshotSettings().TTL);
}

}  // namespace
