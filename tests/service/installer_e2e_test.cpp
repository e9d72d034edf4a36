// The MSI under Wine's msiexec: files in place, the service on request, a
// fleet's settings copied in once, an upgrade that keeps the data files, and
// an uninstall that leaves no service and no rule of the program behind. An
// install that fails leaves the machine as it found it.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "service_fixture.h"
#include "settings_fields.h"

namespace {

const char kInstallDir[] = "C:\\Program Files\\Devededaza";

std::string Installed(const std::string& name) { return std::string(kInstallDir) + "\\" + name; }

// msiexec with the arguments, waited for (bounded); its exit code, or 254.
DWORD Msiexec(const std::string& arguments) {
  char system[MAX_PATH];
  UINT length = GetSystemDirectoryA(system, sizeof system);
  if (length == 0 || length >= sizeof system) return 255;
  return RunAndWait(std::string(system) + "\\msiexec.exe", system, arguments, 180000);
}

std::string Quoted(const std::string& unixPath) { return "\"" + WinePath(unixPath) + "\""; }

std::string InstalledLog() { return Installed("Daderi.log"); }

bool InstalledLogHas(const std::string& message) {
  return CountLogFile(InstalledLog(), message) > 0;
}

std::string InstalledLogText() { return LogFileText(InstalledLog()); }

// The product code a package installs under; empty when it cannot be read.
std::string ProductCodeOf(const std::string& package) {
  std::string code;
  MSIHANDLE database = 0, view = 0, record = 0;
  if (MsiOpenDatabaseA(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) return code;
  if (MsiDatabaseOpenViewA(database,
                           "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductCode'",
                           &view) == ERROR_SUCCESS &&
      MsiViewExecute(view, 0) == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS) {
    char value[64] = "";
    DWORD size = sizeof value;
    if (MsiRecordGetStringA(record, 1, value, &size) == ERROR_SUCCESS) code = value;
  }
  if (record != 0) MsiCloseHandle(record);
  if (view != 0) MsiCloseHandle(view);
  MsiCloseHandle(database);
  return code;
}

bool ProductInstalled(const std::string& package) {
  std::string code = ProductCodeOf(WinePath(package));
  return !code.empty() && MsiQueryProductStateA(code.c_str()) == INSTALLSTATE_DEFAULT;
}

// The service's start type, as an administrator sets it or reads it; 0 when
// it cannot be had.
bool SetStartType(DWORD startType) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, "Devededaza", SERVICE_CHANGE_CONFIG);
  bool set = service != nullptr &&
             ChangeServiceConfigA(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return set;
}

DWORD StartType() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, "Devededaza", SERVICE_QUERY_CONFIG);
  alignas(8) static char buffer[8192];
  DWORD needed = 0, startType = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  if (service != nullptr && QueryServiceConfigA(service, config, sizeof buffer, &needed)) {
    startType = config->dwStartType;
  }
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return startType;
}

class InstallerTest : public InstalledServiceTest {
 protected:
  void SetUp() override {
    InstalledServiceTest::SetUp();
    RemoveInstallation();
  }
  void TearDown() override {
    RemoveInstallation();
    InstalledServiceTest::TearDown();
  }

  // Whatever an earlier test left: the product and the data files.
  void RemoveInstallation() {
    for (const char* package : {DADERI_MSI, DADERI_OLDER_MSI, DADERI_FAILING_MSI})
      Msiexec("/x " + Quoted(package) + " /qn");
    for (const char* name : {"Daderi.ini", "Daderi.log", "Daderi.log.lock", "Daderi_whitelist.txt",
                             "Devededaza.exe", "daderi-knock.exe"})
      DeleteFileA(Installed(name).c_str());
    RemoveDirectoryA(kInstallDir);
  }

  std::vector<std::string> ProgramRules() {
    std::vector<std::string> left;
    for (const std::string& name : standin().RuleNames())
      if (name.rfind("Daderi_", 0) == 0 || name.rfind("Devededaza_", 0) == 0) left.push_back(name);
    return left;
  }

  // A settings file for the fleet, outside the install folder.
  std::string FleetIni(int port, const std::string& open = kServiceOpen,
                       const std::string& close = kServiceClose) {
    std::string path = dir().File("fleet settings.ini");
    WriteFileBytes(path, ServiceIni(port, open, close));
    return path;
  }

  // The older package with its service, running and having admitted this
  // machine's knock.
  void InstallOlderServiceAndKnock(int port) {
    std::string ini = FleetIni(port);
    ASSERT_EQ(0u, Msiexec("/i " + Quoted(DADERI_OLDER_MSI) + " /qn SERVICE=1 CONFIG=\"" + ini +
                          "\""))
        << InstalledLogText();
    ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << InstalledLogText();
    ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
    ASSERT_TRUE(WaitUntil([] { return InstalledLogHas("Whitelist added: 127.0.0.1, TTL=600"); }))
        << InstalledLogText();
  }

  // A knock from this machine is admitted again: something listens.
  void ExpectKnockAdmitted(int port) {
    std::string refreshed = "Whitelist refreshed: 127.0.0.1, TTL=600";
    int before = CountLogFile(InstalledLog(), refreshed);
    ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
    EXPECT_TRUE(WaitUntil([&] { return CountLogFile(InstalledLog(), refreshed) > before; }))
        << InstalledLogText();
  }
};

TEST_F(InstallerTest, InstallPutsTheFilesInPlaceAndUninstallTakesEveryRule) {
  ASSERT_EQ(0u, Msiexec("/i " + Quoted(DADERI_MSI) + " /qn"));
  EXPECT_TRUE(FileExists(Installed("Devededaza.exe")));
  EXPECT_TRUE(FileExists(Installed("daderi-knock.exe")));
  EXPECT_FALSE(QueryService().installed);

  for (const char* name : {"Devededaza_PERMANENT_KNOCK_UDP", "Daderi_KNOCK_UDP_45678",
                           "Daderi_ALLOW_TCP_10_0_0_7", "Remote Desktop - User Mode (TCP-In)"})
    standin().SeedRule({name, {}});
  ASSERT_EQ(0u, Msiexec("/x " + Quoted(DADERI_MSI) + " /qn"));
  EXPECT_FALSE(FileExists(Installed("Devededaza.exe")));
  EXPECT_TRUE(ProgramRules().empty());
  EXPECT_EQ(std::vector<std::string>{"Remote Desktop - User Mode (TCP-In)"}, standin().RuleNames());
  // The log of the removal stays behind with the other data files.
  EXPECT_TRUE(InstalledLogHas("Every Devededaza firewall rule removed.")) << InstalledLogText();
}

TEST_F(InstallerTest, ServiceOneRunsTheServiceWhichAdmitsAKnockAndUninstallRemovesIt) {
  const int port = 29331;
  std::string ini = FleetIni(port);
  ASSERT_EQ(0u, Msiexec("/i " + Quoted(DADERI_MSI) + " /qn SERVICE=1 CONFIG=\"" + ini + "\""))
      << InstalledLogText();
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << InstalledLogText();
  EXPECT_TRUE(InstalledLogHas("UDP auth server listening on port " + std::to_string(port)))
      << InstalledLogText();

  ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
  EXPECT_TRUE(WaitUntil([] { return InstalledLogHas("Whitelist added: 127.0.0.1, TTL=600"); }))
      << InstalledLogText();

  ASSERT_EQ(0u, Msiexec("/x " + Quoted(DADERI_MSI) + " /qn"));
  EXPECT_FALSE(QueryService().installed);
  EXPECT_TRUE(ProgramRules().empty()) << standin().RuleNames().size();
  EXPECT_TRUE(FileExists(Installed("Daderi.ini")));
  EXPECT_TRUE(FileExists(Installed("Daderi_whitelist.txt")));
}

// A repair, which anybody may start, neither stops nor starts the service
// nor registers it again: an administrator who stopped it and made it start
// on demand finds it so afterwards.
TEST_F(InstallerTest, RepairLeavesTheServiceAsAnAdministratorLeftIt) {
  std::string ini = FleetIni(29334);
  ASSERT_EQ(0u, Msiexec("/i " + Quoted(DADERI_MSI) + " /qn SERVICE=1 CONFIG=\"" + ini + "\""))
      << InstalledLogText();
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << InstalledLogText();
  ASSERT_TRUE(SendControl(SERVICE_CONTROL_STOP));
  ASSERT_TRUE(WaitForServiceState(SERVICE_STOPPED));
  ASSERT_TRUE(SetStartType(SERVICE_DEMAND_START));

  // The repair of an installed product from its package, as /fvomus runs it.
  ASSERT_EQ(0u, Msiexec("/i " + Quoted(DADERI_MSI) + " REINSTALL=ALL REINSTALLMODE=vomus /qn"))
      << InstalledLogText();
  EXPECT_TRUE(FileExists(Installed("Devededaza.exe")));
  EXPECT_TRUE(QueryService().installed);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), QueryService().state) << InstalledLogText();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), StartType());
}

// A fleet's settings come with the first installation only; an upgrade
// keeps the settings and the whitelist that the machine has by then.
TEST_F(InstallerTest, ConfigIsCopiedOnceAndAnUpgradeKeepsTheDataFiles) {
  std::string first = FleetIni(29332);
  ASSERT_EQ(0u, Msiexec("/i " + Quoted(DADERI_OLDER_MSI) + " /qn CONFIG=\"" + first + "\""));
  std::string settings = ReadFileBytes(Installed("Daderi.ini"));
  EXPECT_EQ(ServiceIni(29332, kServiceOpen, kServiceClose), settings);
  WriteFileBytes(Installed("Daderi_whitelist.txt"), "10.0.0.7 2000000000\r\n");

  std::string second = dir().File("other.ini");
  WriteFileBytes(second, "[Auth]\r\nPort=29333\r\n");
  ASSERT_EQ(0u, Msiexec("/i " + Quoted(DADERI_MSI) + " /qn CONFIG=\"" + second + "\""));
  EXPECT_TRUE(FileExists(Installed("Devededaza.exe")));
  EXPECT_EQ(settings, ReadFileBytes(Installed("Daderi.ini")));
  EXPECT_EQ("10.0.0.7 2000000000\r\n", ReadFileBytes(Installed("Daderi_whitelist.txt")));
  EXPECT_TRUE(InstalledLogHas("Config file kept, not replaced by " + second + ": " +
                              Installed("Daderi.ini")))
      << InstalledLogText();
}

// A fresh install whose service refuses to start fails, and takes back what
// it did: no registration of a service that cannot run, no rule.
TEST_F(InstallerTest, AFreshServiceInstallWhoseServiceRefusesToStartLeavesNoServiceAndNoRule) {
  std::string ini = FleetIni(29335, kDefaultOpenPassword, kDefaultClosePassword);
  // The rules a start adds first, as if this one had got past its checks
  // before it failed: the refused start itself adds none.
  for (const char* name : {"Devededaza_PERMANENT_KNOCK_UDP", "Daderi_KNOCK_UDP_29335"})
    standin().SeedRule({name, {}});
  EXPECT_NE(0u, Msiexec("/i " + Quoted(DADERI_MSI) + " /qn SERVICE=1 CONFIG=\"" + ini + "\""));
  EXPECT_TRUE(InstalledLogHas(
      "Service did not run, so it is removed again with the program's firewall rules."))
      << InstalledLogText();
  EXPECT_FALSE(QueryService().installed) << InstalledLogText();
  EXPECT_TRUE(ProgramRules().empty()) << InstalledLogText();
  EXPECT_FALSE(ProductInstalled(DADERI_MSI));
}

// The newer product is installed and its service started before the older
// one goes. The older one's removal, which comes last, leaves the service,
// the files and the rules to the newer one.
TEST_F(InstallerTest, AnUpgradeKeepsTheServiceRunningWithItsRules) {
  const int port = 29336;
  InstallOlderServiceAndKnock(port);

  ASSERT_EQ(0u, Msiexec("/i " + Quoted(DADERI_MSI) + " /qn")) << InstalledLogText();
  EXPECT_TRUE(ProductInstalled(DADERI_MSI));
  EXPECT_FALSE(ProductInstalled(DADERI_OLDER_MSI));
  EXPECT_TRUE(FileExists(Installed("Devededaza.exe")));
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << InstalledLogText();
  EXPECT_TRUE(HasRule("Daderi_ALLOW_TCP_127_0_0_1")) << InstalledLogText();
  EXPECT_FALSE(InstalledLogHas("Service removed: Devededaza")) << InstalledLogText();
  ExpectKnockAdmitted(port);
}

// The newer package's start of the service fails: the install rolls back,
// and the older product is still installed, its service registered and its
// rules in place, and, where the rollback gives the older product its files
// back, listening again.
TEST_F(InstallerTest, AnUpgradeWhoseServiceCannotStartLeavesTheOlderProductListening) {
  const int port = 29337;
  InstallOlderServiceAndKnock(port);

  EXPECT_NE(0u, Msiexec("/i " + Quoted(DADERI_FAILING_MSI) + " /qn")) << InstalledLogText();
  EXPECT_TRUE(ProductInstalled(DADERI_OLDER_MSI));
  EXPECT_FALSE(ProductInstalled(DADERI_FAILING_MSI));
  EXPECT_TRUE(QueryService().installed);
  EXPECT_TRUE(HasRule("Daderi_ALLOW_TCP_127_0_0_1")) << InstalledLogText();
  EXPECT_TRUE(HasRule("Devededaza_PERMANENT_KNOCK_UDP")) << InstalledLogText();
  if (!FileExists(Installed("Devededaza.exe"))) {
    // Wine's msiexec keeps no copy of the files an install replaces: its
    // rollback deletes the files of every component the install touched,
    // the older product's own included, and nothing is left to run.
    GTEST_SKIP() << "The rollback took the older product's files away.";
  }
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << InstalledLogText();
  ExpectKnockAdmitted(port);
}

}  // namespace
