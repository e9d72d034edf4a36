// The Windows service without the window: installed and removed through the
// program's command-line actions, started by the service manager, knocked at
// with daderi-knock, controlled, and refused starts with their exit codes.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

#include "service_fixture.h"
#include "settings_fields.h"
#include "socket_shim.h"

namespace {

// Created by the service's start and recreated after a firewall reset; the tests check it with
// HasRule.
const char kPermanentRule[] = "Devededaza_PERMANENT_KNOCK_UDP";

// The service's registration, read back from the service manager.
struct Registration {
  // Filled field by field from separate queries; a query that fails leaves its fields at their
  // defaults.
  std::string commandLine, displayName, account, description;
  DWORD type = 0, start = 0;
  std::vector<std::string> dependencies;
  // Read straight from the registry's DependOnService value, for managers that report no
  // dependencies back.
  std::vector<std::string> storedDependencies;  // as the registry keeps them
  DWORD resetPeriod = 0;
  std::vector<SC_ACTION> actions;
  // nonCrashFlagRead tells a failed query apart from a flag that was read as false.
  bool nonCrashFlagRead = false, nonCrashFlag = false;
};

// "A\0B\0\0" as {"A", "B"}.
std::vector<std::string> NameList(const char* names) {
  std::vector<std::string> list;
  // Each name is followed by its NUL, and an empty name ends the list, so "A\0B\0\0" stops after
  // B. A null pointer gives an empty list.
  for (const char* name = names; name != nullptr && *name != '\0'; name += strlen(name) + 1)
    list.push_back(name);
  return list;
}

Registration ReadRegistration() {
  Registration r;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, "Devededaza", SERVICE_QUERY_CONFIG);
  // One 8-byte-aligned buffer serves every query. Each result is copied into r before the next
  // query overwrites it, so the dependency names are copied out before the description query runs.
  alignas(8) static char buffer[8192];
  DWORD needed = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  // If the service cannot be opened, every query is skipped and an empty Registration comes back.
  if (service != nullptr && QueryServiceConfigA(service, config, sizeof buffer, &needed)) {
    r.commandLine = config->lpBinaryPathName ? config->lpBinaryPathName : "";
    r.displayName = config->lpDisplayName ? config->lpDisplayName : "";
    r.account = config->lpServiceStartName ? config->lpServiceStartName : "";
    r.type = config->dwServiceType;
    r.start = config->dwStartType;
    r.dependencies = NameList(config->lpDependencies);
  }
  auto* description = reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer);
  if (service != nullptr &&
      QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, reinterpret_cast<BYTE*>(buffer),
                           sizeof buffer, &needed) &&
      description->lpDescription != nullptr) {
    r.description = description->lpDescription;
  }
  auto* failure = reinterpret_cast<SERVICE_FAILURE_ACTIONSA*>(buffer);
  if (service != nullptr &&
      QueryServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS,
                           reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed)) {
    r.resetPeriod = failure->dwResetPeriod;
    // The SC_ACTION array sits inside buffer, so it is copied out here.
    r.actions.assign(failure->lpsaActions, failure->lpsaActions + failure->cActions);
  }
  auto* flag = reinterpret_cast<SERVICE_FAILURE_ACTIONS_FLAG*>(buffer);
  if (service != nullptr &&
      QueryServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG,
                           reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed)) {
    r.nonCrashFlagRead = true;
    r.nonCrashFlag = flag->fFailureActionsOnNonCrashFailures != FALSE;
  }
  // Two bytes are held back so that the double NUL written below stays inside buffer even when the
  // stored value lacks its terminators.
  DWORD size = sizeof buffer - 2;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Devededaza",
                   "DependOnService", RRF_RT_REG_MULTI_SZ, nullptr, buffer,
                   &size) == ERROR_SUCCESS) {
    // Forces the NUL-NUL end that NameList needs.
    buffer[size] = buffer[size + 1] = '\0';
    r.storedDependencies = NameList(buffer);
  }
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return r;
}

class ServiceE2eTest : public InstalledServiceTest {
 protected:
  // Three restarts 5 s after a failure, the count reset after a day. Wine's
  // service manager takes failure actions without keeping them (it never
  // restarts a service either); then the install must have said so.
  void ExpectRestartsOrTheirAbsenceLogged(const Registration& r) {
    // Empty actions mean the manager kept none, so only the logged notice can be checked.
    if (r.actions.empty()) {
      EXPECT_LE(1, CountLog("Service failure actions not kept by the service manager: no restart "
                            "after a failure."))
          << LogText();
      return;
    }
    // 86400 s is one day, and 5000 ms is the 5 s delay.
    EXPECT_EQ(86400u, r.resetPeriod);
    ASSERT_EQ(3u, r.actions.size());
    for (const SC_ACTION& action : r.actions) {
      EXPECT_EQ(SC_ACTION_RESTART, action.Type);
      EXPECT_EQ(5000u, action.Delay);
    }
  }
  // The firewall's services start first. Wine's manager keeps only the
  // first name of the list and reports none back.
  void ExpectFirewallDependencies(const Registration& r) {
    if (!r.dependencies.empty()) {
      // The dependencies must come back in this order.
      EXPECT_EQ((std::vector<std::string>{"MpsSvc", "BFE"}), r.dependencies);
      return;
    }
    ASSERT_FALSE(r.storedDependencies.empty());
    EXPECT_EQ("MpsSvc", r.storedDependencies[0]);
  }
  // A refused start (exit code 10, 11, ...) restarts like a crash; a manager
  // that refuses the setting gets it said in the log.
  void ExpectNonCrashRestartsOrTheirAbsenceLogged(const Registration& r) {
    if (r.nonCrashFlagRead) {
      EXPECT_TRUE(r.nonCrashFlag);
      return;
    }
    // The log text ends in a variable error code, so only its start is matched.
    EXPECT_LE(1, CountLogStartingWith("Service failure actions not applied to stops with an error "
                                      "code: the service manager refused it, error="))
        << LogText();
  }
};

TEST_F(ServiceE2eTest, InstallStartKnockStopUninstall) {
  const int port = 29501;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose, 600, 1));
  ASSERT_NO_FATAL_FAILURE(Install());

  Registration r = ReadRegistration();
  // The program path is quoted so that a path with spaces stays one argument before --service.
  EXPECT_EQ("\"" + CopyProgram() + "\" --service", r.commandLine);
  EXPECT_EQ("Devededaza knock listener", r.displayName);
  EXPECT_FALSE(r.description.empty());
  EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS), r.type);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), r.start);
  EXPECT_EQ("LocalSystem", r.account);
  ExpectFirewallDependencies(r);
  ExpectRestartsOrTheirAbsenceLogged(r);
  ExpectNonCrashRestartsOrTheirAbsenceLogged(r);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), QueryService().state);

  // ServiceIni's last argument, 1, turns Strict on, which is why the strict lines below appear.
  ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning(port));
  // Strict mode from the INI file, applied without anybody to ask.
  EXPECT_EQ(1, CountLog("STRICT mode is switched on in the settings: applied without a question."));
  EXPECT_EQ(1, CountLog("STRICT mode enabled: disabling all existing inbound rules."));
  EXPECT_TRUE(HasRule(kPermanentRule));
  EXPECT_TRUE(HasRule("Daderi_KNOCK_UDP_" + std::to_string(port)));

  ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600")) << LogText();
  EXPECT_TRUE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
  // find returning 0 means the whitelist file begins with the admitted address followed by a
  // space.
  EXPECT_EQ(0u, ReadFileBytes(dir().File("Daderi_whitelist.txt")).find("127.0.0.1 "));

  ASSERT_TRUE(SendControl(SERVICE_CONTROL_STOP));
  ASSERT_TRUE(WaitForServiceState(SERVICE_STOPPED));
  EXPECT_EQ(0u, QueryService().win32ExitCode);
  EXPECT_TRUE(WaitForLog("Service stopped, exit code=0")) << LogText();
  EXPECT_EQ(1, CountLog("Worker stopped."));
  // Stopping changes nothing in the firewall.
  EXPECT_TRUE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));

  ASSERT_EQ(0u, RunAction("--uninstall-service"));
  EXPECT_FALSE(QueryService().installed);
  EXPECT_EQ(1, CountLog("Service removed: Devededaza"));
}

TEST_F(ServiceE2eTest, InstallTwiceUpdatesAndUninstallWhenAbsentSucceeds) {
  WriteIni(ServiceIni(29502, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  // The second install updates the registration and must keep the dependencies and failure
  // actions.
  ASSERT_NO_FATAL_FAILURE(Install());
  std::string commandLine = "\"" + CopyProgram() + "\" --service";
  EXPECT_EQ(1, CountLog("Service installed: Devededaza, command line: " + commandLine)) << LogText();
  EXPECT_EQ(1, CountLog("Service updated: Devededaza, command line: " + commandLine)) << LogText();
  Registration r = ReadRegistration();
  ExpectFirewallDependencies(r);
  ExpectRestartsOrTheirAbsenceLogged(r);
  ExpectNonCrashRestartsOrTheirAbsenceLogged(r);

  ASSERT_EQ(0u, RunAction("--uninstall-service"));
  // Removing an absent service still returns 0 and logs a different line.
  ASSERT_EQ(0u, RunAction("--uninstall-service"));
  EXPECT_EQ(1, CountLog("Service removed: Devededaza"));
  EXPECT_EQ(1, CountLog("Service not installed: Devededaza, nothing to remove."));
}

// The program's folder with the access list, protected from inheritance.
bool SetFolderAccess(const std::string& folder, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  // Starts as an error, so a descriptor without a DACL makes the function return false.
  DWORD status = ERROR_INVALID_SECURITY_DESCR;
  if (GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present) {
    // PROTECTED_DACL_SECURITY_INFORMATION stops inheritance from the parent, so only the SDDL's
    // entries apply. The const_cast is there because the function takes a non-const path.
    status = SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, dacl, nullptr);
  }
  // The DACL points into the descriptor, so it is freed only after SetNamedSecurityInfoA has used
  // it.
  LocalFree(descriptor);
  return status == ERROR_SUCCESS;
}

struct FolderCase {
  const char* name;
  const char* sddl;
  bool refused;
};

class ServiceFolderTest : public InstalledServiceTest,
                          public ::testing::WithParamInterface<FolderCase> {};

// A program others may swap, or put a DLL beside, would run as SYSTEM.
TEST_P(ServiceFolderTest, InstallRefusesAFolderOthersMayChange) {
  const FolderCase& c = GetParam();
  WriteIni(ServiceIni(29508, kServiceOpen, kServiceClose));
  // The program is copied into the folder before its access list is replaced, and the install
  // check then judges that folder.
  CopyProgram();
  ASSERT_TRUE(SetFolderAccess(dir().path(), c.sddl));
  if (!c.refused) {
    ASSERT_NO_FATAL_FAILURE(Install());
    return;
  }
  // A refused install returns 1, registers nothing and logs exactly one line.
  EXPECT_EQ(1u, RunAction("--install-service"));
  EXPECT_FALSE(QueryService().installed);
  std::vector<std::string> log = LogMessages();
  ASSERT_EQ(1u, log.size()) << LogText();
  EXPECT_EQ("Service not installed: " + dir().path() +
                " can be changed by users who are not administrators; install it from a "
                "protected folder such as Program Files.",
            log[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceFolderTest,
    ::testing::Values(
        FolderCase{"everyone_full_control",
                   "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", true},
        FolderCase{"everyone_adds_files",
                   "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200ab;;;WD)", true},
        FolderCase{"administrators_only",
                   "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false}),
    CaseName());

// Started from a command line instead of by the service manager.
TEST_F(ServiceE2eTest, ServiceEntryOutsideTheServiceManagerFails) {
  EXPECT_EQ(1u, RunAction("--service"));
  std::vector<std::string> log = LogMessages();
  ASSERT_EQ(1u, log.size());
  // The error code varies, so the test only checks that the line begins with this text.
  EXPECT_EQ(0u, log[0].find("--service: not started by the service manager, error=")) << log[0];
}

TEST_F(ServiceE2eTest, ParameterChangeReadsTheIniAgainAndANewPortRestartsTheListener) {
  const int port = 29503, newPort = 29504;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  // As an installer starts it: the action ends once the service runs.
  ASSERT_EQ(0u, RunAction("--start-service")) << LogText();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), QueryService().state);
  EXPECT_EQ(1, CountLog("Service running: Devededaza"));

  // Settings a start would refuse are not taken.
  WriteIni(ServiceIni(newPort, "short", kServiceClose));
  ASSERT_TRUE(SendControl(SERVICE_CONTROL_PARAMCHANGE));
  ASSERT_TRUE(WaitForLog("Config not taken: Open password must be at least 16 characters long."))
      << LogText();
  ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600")) << LogText();

  WriteIni(ServiceIni(newPort, kServiceOpen, kServiceClose, 900));
  ASSERT_TRUE(SendControl(SERVICE_CONTROL_PARAMCHANGE));
  ASSERT_TRUE(WaitForLog("UDP auth server listening on port " + std::to_string(newPort)))
      << LogText();
  // Only the accepted change restarts the worker, which is why exactly one "Worker stopped." is
  // expected.
  EXPECT_EQ(1, CountLog("Config reloaded: " + dir().File("Daderi.ini")));
  EXPECT_EQ(1, CountLog("Worker stopped."));
  ASSERT_EQ(0u, RunKnockClient(newPort, kServiceOpen, false));
  // The address is already whitelisted from the first knock, so it is refreshed with the new TTL
  // of 900.
  ASSERT_TRUE(WaitForLog("Whitelist refreshed: 127.0.0.1, TTL=900")) << LogText();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), QueryService().state);
}

TEST_F(ServiceE2eTest, MaintenanceControlsRunInsideAndTheServiceListensOn) {
  const int port = 29505;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning(port));
  ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600")) << LogText();

  // Custom control 128 runs the manual cleanup without restarting the listener.
  ASSERT_TRUE(SendControl(128));
  ASSERT_TRUE(WaitForLog("Manual cleanup finished.")) << LogText();

  std::string listening = "UDP auth server listening on port " + std::to_string(port);
  // Control 129 deletes all rules. The second listening line shows that a new run started after
  // the deletion.
  ASSERT_TRUE(SendControl(129));
  ASSERT_TRUE(WaitForLog(listening, 2)) << LogText();
  EXPECT_EQ(1, CountLog("All Daderi firewall rules deleted."));
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
  EXPECT_TRUE(HasRule("Daderi_KNOCK_UDP_" + std::to_string(port)));  // the baseline again
  // The deletion also leaves the whitelist file empty.
  EXPECT_EQ("", ReadFileBytes(dir().File("Daderi_whitelist.txt")));

  ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600", 2)) << LogText();
  // Control 130 resets the firewall to factory defaults, and the third listening line marks the
  // next run.
  ASSERT_TRUE(SendControl(130));
  ASSERT_TRUE(WaitForLog(listening, 3)) << LogText();
  EXPECT_EQ(1, CountLog("Windows Firewall factory default settings restored."));
  EXPECT_EQ(1, CountLog("Whitelist cleared. Permanent UDP knock rule has been recreated."));
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
  EXPECT_TRUE(HasRule(kPermanentRule));
  ASSERT_EQ(0u, RunKnockClient(port, kServiceOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600", 3)) << LogText();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), QueryService().state);
}

struct RefusalCase {
  const char* name;
  std::string open, close;
  std::string line;
  DWORD exitCode;
};

class ServiceRefusalTest : public InstalledServiceTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

// The refusals of the window's Start, as log lines, and no firewall command.
TEST_P(ServiceRefusalTest, StopsWithItsExitCodeBeforeAnyFirewallCommand) {
  const RefusalCase& c = GetParam();
  WriteIni(ServiceIni(29506, c.open, c.close));
  ASSERT_NO_FATAL_FAILURE(Install());
  // Clearing the journal after the install leaves only commands from the refused start to be
  // found.
  standin().ClearJournal();
  ASSERT_TRUE(StartServiceByManager());
  ASSERT_TRUE(WaitForServiceState(SERVICE_STOPPED)) << LogText();
  ServiceView view = QueryService();
  // ERROR_SERVICE_SPECIFIC_ERROR means the refusal's own number is in specificExitCode.
  EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR), view.win32ExitCode);
  EXPECT_EQ(c.exitCode, view.specificExitCode);
  EXPECT_EQ(1, CountLog(c.line)) << LogText();
  EXPECT_TRUE(standin().Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceRefusalTest,
    ::testing::Values(
        RefusalCase{"open_too_short", "fifteen-chars-x", kServiceClose,
                    "Start refused: Open password must be at least 16 characters long.", 1},
        RefusalCase{"close_too_short", kServiceOpen, "fifteen-chars-y",
                    "Start refused: Close password must be at least 16 characters long.", 2},
        RefusalCase{"equal", kServiceOpen, kServiceOpen,
                    "Start refused: Open password and Close password must be different.", 3},
        RefusalCase{"built_in_open", kDefaultOpenPassword, kServiceClose,
                    "Start refused: The Open password is still the built-in one, which "
                    "everybody who has this program knows. Choose an Open password of your own.",
                    4},
        RefusalCase{"built_in_close", kServiceOpen, kEmptyClosePasswordFallback,
                    "Start refused: The Close password is still a built-in one, which "
                    "everybody who has this program knows. Choose a Close password of your own.",
                    5}),
    CaseName());

// Restoring a whitelist is one firewall command after the other, for as long
// as the list is long: the service stays start pending and raises its
// checkpoint as commands finish, asking the service manager to allow a whole
// command's time limit (120 s) and more between two rises.
TEST_F(ServiceE2eTest, WhileTheWhitelistIsRestoredTheStartCheckpointRises) {
  const int port = 29508;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  // Three whitelist entries, each restored by its own firewall commands at start.
  WriteFileBytes(dir().File("Daderi_whitelist.txt"),
                 "10.0.0.1 4000000000\n10.0.0.2 4000000000\n10.0.0.3 4000000000\n");
  ASSERT_NO_FATAL_FAILURE(Install());
  // Holding the third address's rule keeps the start pending after the first two entries' commands
  // have finished, so their checkpoint rises can be seen.
  standin().Hold("Daderi_ALLOW_TCP_10_0_0_3");

  ASSERT_TRUE(StartServiceByManager());
  ASSERT_TRUE(standin().WaitUntilHeld("Daderi_ALLOW_TCP_10_0_0_3")) << LogText();
  EXPECT_TRUE(WaitUntil([] { return QueryService().checkPoint >= 2; })) << LogText();
  ServiceView starting = QueryService();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_START_PENDING), starting.state);
  // 150000 ms is 150 s, which exceeds the 120 s command limit by 30 s.
  EXPECT_EQ(150000u, starting.waitHint);

  // Releasing the held command lets the restore finish and the service reach running.
  standin().Release();
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << LogText();
  EXPECT_EQ(1, CountLog("Whitelist restored: 10.0.0.3")) << LogText();
}

// A taken knock port: the service never touches the firewall and stops.
TEST_F(ServiceE2eTest, BindFailureRunsNoFirewallCommand) {
  const int port = 29507;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  ASSERT_TRUE(StartSocketLayer());
  // Binding the knock port before the service starts makes the service's own bind fail.
  ShimSocket holder = OpenUdpSocket();
  ASSERT_TRUE(BindUdpSocket(holder, kAnyAddress, port));
  standin().ClearJournal();

  ASSERT_TRUE(StartServiceByManager());
  ASSERT_TRUE(WaitForServiceState(SERVICE_STOPPED)) << LogText();
  // The port is released only after the service has stopped.
  CloseUdpSocket(holder);
  StopSocketLayer();
  // 11 is the exit code for a failed bind, and the journal check shows that no firewall command
  // ran.
  EXPECT_EQ(11u, QueryService().specificExitCode);
  EXPECT_EQ(1, CountLogStartingWith("bind failed, port=" + std::to_string(port) + ", WSA error="))
      << LogText();
  EXPECT_TRUE(standin().Journal().empty());
}

}  // namespace
