// The window as the control panel of the installed service: the status line
// from the service's state, Start and Stop through the service manager, the
// whitelist file in the view, the log pane following Daderi.log, the
// maintenance commands sent as controls, and a close that leaves the service
// listening.
#include <windows.h>

#include <string>

#include "service_fixture.h"

namespace {

class ServicePanelTest : public InstalledServiceTest {
 protected:
  int CountInPane(const std::string& text) {
    std::string pane = LogPane();
    int count = 0;
    for (size_t at = pane.find(text); at != std::string::npos; at = pane.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  bool WaitForPane(const std::string& text, int count = 1) {
    return WaitUntil([&] { return CountInPane(text) >= count; });
  }
  bool WaitForStatus(const std::string& prefix) {
    return WaitUntil([&] { return Status().rfind(prefix, 0) == 0; }, 30000);
  }
  // Clicks a maintenance button and answers its question with Yes.
  void ClickAndConfirm(int id) {
    Click(window(), id);
    MessageBoxView box = WaitForMessageBox(program().id());
    ASSERT_NE(nullptr, box.box);
    Answer(box, IDYES);
  }
};

TEST_F(ServicePanelTest, StatusStartStopKnockAndCloseLeaveTheServiceRunning) {
  const int port = 29511;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_TRUE(WaitForStatus("Status: STOPPED (service) | UDP Port: 29511 | Whitelist: 0 | TTL: 600 "
                            "sec | Strict: OFF"))
      << Status();
  // The window keeps no firewall of its own while the service is installed.
  EXPECT_TRUE(standin().Journal().empty());

  Click(window(), kStartButtonId);
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << LogText();
  EXPECT_TRUE(WaitForStatus("Status: RUNNING (service) | UDP Port: 29511 |")) << Status();
  EXPECT_EQ(1, CountLog("Config saved: " + dir().File("Daderi.ini")));
  // The service's lines reach the pane through the log file.
  EXPECT_TRUE(WaitForPane("Service running.")) << LogPane();

  ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600")) << LogText();
  EXPECT_TRUE(WaitUntil([&] {
    return WhitelistRows().size() == 1 && Status().find("Whitelist: 1 ") != std::string::npos;
  })) << Status();
  ASSERT_EQ(1u, WhitelistRows().size());
  EXPECT_EQ("127.0.0.1", WhitelistRows()[0][0]);
  EXPECT_TRUE(WaitForPane("Whitelist added: 127.0.0.1, TTL=600"));
  Screenshot("service-running");

  // Every line once, the window's own included, in the order of the file.
  EXPECT_EQ(1, CountInPane("Program started."));
  EXPECT_EQ(1, CountInPane("Config saved: "));
  EXPECT_EQ(1, CountInPane("Service running."));
  EXPECT_LT(LogPane().find("Config saved: "), LogPane().find("Service starting."));

  Click(window(), kStopButtonId);
  ASSERT_TRUE(WaitForServiceState(SERVICE_STOPPED)) << LogText();
  EXPECT_TRUE(WaitForStatus("Status: STOPPED (service) |")) << Status();
  EXPECT_TRUE(WaitForPane("Service stopped, exit code=0"));

  Click(window(), kStartButtonId);
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << LogText();
  ASSERT_NO_FATAL_FAILURE(CloseAnsweringYes(nullptr));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), QueryService().state);
  EXPECT_EQ(1, CountLog("Stopping Daderi..."));  // the Stop above, not the close
}

TEST_F(ServicePanelTest, StartOptionSaveConfigAndMaintenanceGoThroughTheService) {
  const int port = 29512;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  // --start presses Start once the window is up: the service starts.
  ASSERT_NO_FATAL_FAILURE(Launch("--start"));
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << LogText();
  std::string listening = "UDP auth server listening on port " + std::to_string(port);
  ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600")) << LogText();

  Click(window(), kCleanExpiredButtonId);
  EXPECT_TRUE(WaitForPane("Manual cleanup finished.")) << LogText();

  ASSERT_NO_FATAL_FAILURE(ClickAndConfirm(kDeleteRulesButtonId));
  ASSERT_TRUE(WaitForLog(listening, 2)) << LogText();
  EXPECT_EQ(1, CountLog("All Daderi firewall rules deleted."));
  EXPECT_TRUE(WaitUntil([&] { return WhitelistRows().empty(); }));
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));

  ASSERT_NO_FATAL_FAILURE(ClickAndConfirm(kResetFirewallButtonId));
  ASSERT_TRUE(WaitForLog(listening, 3)) << LogText();
  EXPECT_EQ(1, CountLog("Windows Firewall factory default settings restored."));
  EXPECT_TRUE(WaitForPane("Windows Firewall factory default settings restored."));

  // Save Config: the INI file, then a parameter change; a new port restarts
  // the listener on it.
  ASSERT_TRUE(SetControlText(window(), kPortEditId, "29513"));
  Click(window(), kSaveConfigButtonId);
  ASSERT_TRUE(WaitForLog("UDP auth server listening on port 29513")) << LogText();
  EXPECT_EQ(1, CountLog("Config reloaded: " + dir().File("Daderi.ini")));
  ASSERT_EQ(0u, RunKnockClient(29513, kServiceOpen, false));
  EXPECT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600", 2)) << LogText();
  EXPECT_TRUE(WaitForStatus("Status: RUNNING (service) | UDP Port: 29513 | Whitelist: 1 |"))
      << Status();
}

// A running service gets control 131; a stopped one cannot take it, and the
// window undoes Strict itself on the same record.
TEST_F(ServicePanelTest, UndoStrictGoesThroughTheRunningServiceOrIsDoneByTheWindow) {
  const int port = 29514;
  const std::string record = dir().File("Daderi_strict_saved.txt");
  standin().SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}, {"enable", "no"}}});
  standin().SeedRule({"WINRM-HTTP-In-TCP", {{"dir", "in"}, {"enable", "no"}}});
  WriteFileBytes(record, "RemoteDesktop-UserMode-In-TCP\r\n");
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_TRUE(WaitForStatus("Status: STOPPED (service) |")) << Status();

  Click(window(), kUndoStrictButtonId);
  ASSERT_TRUE(WaitForLog("Strict undone: 1 inbound rules enabled again.")) << LogText();
  EXPECT_EQ("yes", standin().Rules().at(0).Field("enable"));
  EXPECT_FALSE(FileExists(record));

  WriteFileBytes(record, "WINRM-HTTP-In-TCP\r\n");
  Click(window(), kStartButtonId);
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << LogText();
  EXPECT_TRUE(WaitForLog("Strict is off, but 1 inbound rules that an earlier Strict start "
                         "disabled are still off; Undo Strict enables them again."))
      << LogText();
  Click(window(), kUndoStrictButtonId);
  ASSERT_TRUE(WaitForLog("Strict undone: 1 inbound rules enabled again.", 2)) << LogText();
  EXPECT_EQ("yes", standin().Rules().at(1).Field("enable"));
  EXPECT_FALSE(FileExists(record));
  EXPECT_TRUE(WaitForPane("Strict undone: 1 inbound rules enabled again.", 2)) << LogPane();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), QueryService().state);
}

// Save Config with an empty Open field would give the running service the
// built-in password, and the service would refuse it at its next start: the
// panel shows Start's box instead and neither writes the file nor tells the
// service.
TEST_F(ServicePanelTest, SaveConfigRefusesWhatStartWouldRefuse) {
  const int port = 29514;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning(port));
  ASSERT_NO_FATAL_FAILURE(Launch());
  std::string iniBefore = IniBytes();

  ASSERT_TRUE(SetControlText(window(), kOpenPasswordEditId, ""));
  ASSERT_TRUE(SetControlText(window(), kPortEditId, "29515"));
  Click(window(), kSaveConfigButtonId);
  MessageBoxView box = WaitForMessageBox(program().id());
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(
      "The Open password is still the built-in one, which everybody who has this program "
      "knows.\r\n\r\nChoose an Open password of your own.",
      box.text);
  Answer(box, IDOK);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(iniBefore, IniBytes());
  EXPECT_EQ(0, CountLogStartingWith("Config saved: ")) << LogText();
  EXPECT_EQ(0, CountLogStartingWith("Config reloaded: ")) << LogText();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), QueryService().state);
}

}  // namespace
