// A reboot with the service installed and no window: the driver script
// (reboot_session.cmake) runs the first test, ends the whole Wine session
// with "wineserver -k", and runs the second one in a new session. The two
// share a folder that outlives each of them.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "service_fixture.h"
#include "standin_state.h"

namespace {

const int kPort = 29521;

class ServiceReboot : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* shared = getenv("DADERI_REBOOT_DIR");
    ASSERT_NE(nullptr, shared) << "run through reboot_session.cmake";
    dir_ = shared;
  }

  std::string File(const std::string& name) const { return dir_ + "\\" + name; }
  std::string Program() const { return File("Devededaza.exe"); }
  int CountLog(const std::string& message) const {
    return CountLogFile(File("Daderi.log"), message);
  }
  bool WaitForLog(const std::string& message, int count = 1, int timeoutMs = 30000) const {
    return WaitUntil([&] { return CountLog(message) >= count; }, timeoutMs);
  }
  std::string LogText() const { return LogFileText(File("Daderi.log")); }
  std::vector<std::string> RuleNames() const {
    std::vector<std::string> names;
    for (const StandinRule& rule : ReadRules(File("standin\\") + kRulesFile)) {
      names.push_back(rule.name);
    }
    return names;
  }
  bool HasRule(const std::string& name) const {
    std::vector<std::string> names = RuleNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  DWORD Run(const std::string& arguments) {
    return RunAndWait(Program(), dir_, arguments, 60000, 255);
  }

  std::string dir_;
};

TEST_F(ServiceReboot, BeforeTheSessionEnds) {
  RemoveLeftoverService();
  CreateDirectoryA(File("standin").c_str(), nullptr);
  NameStandinDirToServices(File("standin"));
  ASSERT_TRUE(CopyFileA(WinePath(DEVEDEDAZA_EXE).c_str(), Program().c_str(), FALSE));
  WriteFileBytes(File("Daderi.ini"), ServiceIni(kPort, kServiceOpen, kServiceClose, 60));

  ASSERT_EQ(0u, Run("--install-service")) << LogText();
  ASSERT_TRUE(StartServiceByManager());
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << LogText();
  ASSERT_EQ(0u, RunKnockClient(dir_, kPort, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=60")) << LogText();
}

TEST_F(ServiceReboot, AfterANewSessionBegan) {
  // Nobody starts it: the service manager of the new session does, by itself.
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING, 60000)) << LogText();
  EXPECT_EQ(nullptr, FindWindowA("Daderi_GUI_Class", nullptr));
  std::string listening = "UDP auth server listening on port " + std::to_string(kPort);
  EXPECT_EQ(2, CountLog(listening)) << LogText();
  // The admission outlived the reboot, with its rules.
  EXPECT_EQ(1, CountLog("Whitelist restored: 127.0.0.1")) << LogText();
  EXPECT_TRUE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));

  // It listens, admits, and its admissions expire and are swept with no
  // window open.
  WriteFileBytes(File("Daderi.ini"), ServiceIni(kPort, kServiceOpen, kServiceClose, 10));
  ASSERT_TRUE(SendControl(SERVICE_CONTROL_PARAMCHANGE));
  ASSERT_TRUE(WaitForLog("Config reloaded: " + File("Daderi.ini"))) << LogText();
  ASSERT_EQ(0u, RunKnockClient(dir_, kPort, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist refreshed: 127.0.0.1, TTL=10")) << LogText();
  ASSERT_TRUE(WaitForLog("Whitelist expired: 127.0.0.1", 1, 30000)) << LogText();
  // The sweep deletes the rules and rewrites the file after its line.
  EXPECT_TRUE(WaitUntil([&] {
    return !HasRule("Daderi_ALLOW_TCP_127_0_0_1") &&
           ReadFileBytes(File("Daderi_whitelist.txt")).empty();
  })) << LogText();

  EXPECT_EQ(0u, Run("--uninstall-service")) << LogText();
  EXPECT_FALSE(QueryService().installed);
  NameStandinDirToServices("");
}

}  // namespace
