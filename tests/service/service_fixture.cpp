#include "service_fixture.h"

#include <cstdio>

const char kServiceOpen[] = "service-open-0123456789";
const char kServiceClose[] = "service-close-0123456789";

namespace {

const char kName[] = "Devededaza";

// The manager handle is closed as soon as the service is opened. nullptr from either open means
// the service cannot be reached, and callers treat that as not installed. The caller owns the
// returned handle.
SC_HANDLE OpenTheService(DWORD access) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return nullptr;
  SC_HANDLE service = OpenServiceA(manager, kName, access);
  CloseServiceHandle(manager);
  return service;
}

}  // namespace

ServiceView QueryService() {
  ServiceView view;
  SC_HANDLE service = OpenTheService(SERVICE_QUERY_STATUS);
  // installed stays false both when the service cannot be opened and when QueryServiceStatus
  // fails.
  if (service == nullptr) return view;
  SERVICE_STATUS status = {};
  if (QueryServiceStatus(service, &status)) {
    view.installed = true;
    view.state = status.dwCurrentState;
    view.win32ExitCode = status.dwWin32ExitCode;
    view.specificExitCode = status.dwServiceSpecificExitCode;
    view.checkPoint = status.dwCheckPoint;
    view.waitHint = status.dwWaitHint;
  }
  CloseServiceHandle(service);
  return view;
}

bool WaitForServiceState(DWORD state, int timeoutMs) {
  // Polls a fresh query each time. A service that is not installed reports state 0, which matches
  // no SERVICE_* state, so such a wait runs to its timeout.
  return WaitUntil([state] { return QueryService().state == state; }, timeoutMs);
}

bool StartServiceByManager() {
  SC_HANDLE service = OpenTheService(SERVICE_START);
  if (service == nullptr) return false;
  BOOL started = StartServiceA(service, 0, nullptr);
  CloseServiceHandle(service);
  return started != FALSE;
}

bool SendControl(DWORD control) {
  SC_HANDLE service =
      OpenTheService(SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL);
  if (service == nullptr) return false;
  SERVICE_STATUS status = {};
  BOOL sent = ControlService(service, control, &status);
  CloseServiceHandle(service);
  return sent != FALSE;
}

void RemoveLeftoverService() {
  SC_HANDLE service = OpenTheService(SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
  if (service == nullptr) return;
  SERVICE_STATUS status = {};
  // The result is ignored: a service that is already stopped refuses the control, and the delete
  // goes ahead anyway.
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  WaitForServiceState(SERVICE_STOPPED, 30000);
  DeleteService(service);
  CloseServiceHandle(service);
}

// Every line ends in CRLF. For example, port 29511, ttl 600 and strict 0 give "Port=29511",
// "TTL=600" and "StrictDisableOldInboundRules=0".
std::string ServiceIni(int port, const std::string& open, const std::string& close, int ttl,
                       int strict) {
  return "[Auth]\r\nPort=" + std::to_string(port) + "\r\nPassword=" + open +
         "\r\nClosePassword=" + close + "\r\nTTL=" + std::to_string(ttl) +
         "\r\nAllowICMPv4=0\r\nSetDefaultBlockPolicy=1\r\nStrictDisableOldInboundRules=" +
         std::to_string(strict) + "\r\n";
}

void NameStandinDirToServices(const std::string& dir) {
  char windows[MAX_PATH];
  UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  // Zero means the call failed, and a length of MAX_PATH or more means the path did not fit. The
  // assertion returns only from this function.
  ASSERT_TRUE(length > 0 && length < sizeof windows);
  std::string file = std::string(windows) + "\\" + kServiceStandinDirFile;
  // An empty dir deletes the file instead of writing an empty name.
  if (dir.empty()) {
    DeleteFileA(file.c_str());
  } else {
    WriteFileBytes(file, dir + "\r\n");
  }
}

void InstalledServiceTest::SetUp() {
  RemoveLeftoverService();
  NameStandinDirToServices(standin().dir().path());
}

void InstalledServiceTest::TearDown() {
  // The base teardown runs before the uninstall and the cleanup.
  ProgramTest::TearDown();
  if (QueryService().installed) {
    EXPECT_EQ(0u, RunAction("--uninstall-service")) << LogText();
  }
  RemoveLeftoverService();
  NameStandinDirToServices("");
}

void InstalledServiceTest::Install() {
  ASSERT_EQ(0u, RunAction("--install-service")) << LogText();
  ASSERT_TRUE(QueryService().installed);
}

void InstalledServiceTest::StartAndWaitRunning(int port) {
  std::string listening = "UDP auth server listening on port " + std::to_string(port);
  // Counted before the start, so the check afterwards sees exactly one new listening line from
  // this start.
  int before = CountLog(listening);
  ASSERT_TRUE(StartServiceByManager());
  ASSERT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << LogText();
  // Running is reported only once the knock port listens.
  EXPECT_EQ(before + 1, CountLog(listening)) << LogText();
}
