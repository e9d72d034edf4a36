#include <windows.h>

#include <cstring>

#include "event_log.h"
#include "platform.h"
#include "service_client.h"
#include "service_names.h"

namespace {

// The service handle with the rights the window needs, or null (with the
// error left in GetLastError). The manager handle is not needed afterwards.
SC_HANDLE OpenInstalledService(DWORD access) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return nullptr;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, access);
  DWORD error = GetLastError();
  CloseServiceHandle(manager);
  SetLastError(error);
  return service;
}

// The program path out of a service command line: the quoted first word, or
// the text up to the first blank.
void ProgramOfCommandLine(const char* commandLine, char* program, size_t size) {
  const char* begin = commandLine;
  char end = ' ';
  if (*begin == '"') {
    ++begin;
    end = '"';
  }
  size_t n = 0;
  while (begin[n] != '\0' && begin[n] != end && n + 1 < size) {
    program[n] = begin[n];
    ++n;
  }
  program[n] = '\0';
}

bool ControlFailed(const char* what) {
  LogEvent("Service %s failed, error=%lu", what, GetLastError());
  return false;
}

}  // namespace

bool ServiceInstalledForThisProgram() {
  SC_HANDLE service = OpenInstalledService(SERVICE_QUERY_CONFIG);
  if (service == nullptr) return false;
  DWORD needed = 0;
  QueryServiceConfigA(service, nullptr, 0, &needed);
  bool same = false;
  if (needed > 0 && needed < 65536) {
    alignas(QUERY_SERVICE_CONFIGA) char buffer[65536];
    QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    if (QueryServiceConfigA(service, config, sizeof buffer, &needed) &&
        config->lpBinaryPathName != nullptr) {
      char installed[260];
      ProgramOfCommandLine(config->lpBinaryPathName, installed, sizeof installed);
      char program[260];
      GetExecutablePath(program, sizeof program);
      same = _stricmp(installed, program) == 0;
    }
  }
  CloseServiceHandle(service);
  return same;
}

ServiceState QueryServiceState() {
  SC_HANDLE service = OpenInstalledService(SERVICE_QUERY_STATUS);
  if (service == nullptr) return ServiceState::kAbsent;
  SERVICE_STATUS status = {};
  BOOL known = QueryServiceStatus(service, &status);
  CloseServiceHandle(service);
  if (!known) return ServiceState::kAbsent;
  switch (status.dwCurrentState) {
    case SERVICE_START_PENDING:
      return ServiceState::kStarting;
    case SERVICE_RUNNING:
    case SERVICE_CONTINUE_PENDING:
    case SERVICE_PAUSE_PENDING:
    case SERVICE_PAUSED:
      return ServiceState::kRunning;
    case SERVICE_STOP_PENDING:
      return ServiceState::kStopping;
    default:
      return ServiceState::kStopped;
  }
}

bool StartInstalledService() {
  SC_HANDLE service = OpenInstalledService(SERVICE_START);
  if (service == nullptr) return ControlFailed("start");
  BOOL started = StartServiceA(service, 0, nullptr);
  DWORD error = GetLastError();
  CloseServiceHandle(service);
  SetLastError(error);
  return started || error == ERROR_SERVICE_ALREADY_RUNNING || ControlFailed("start");
}

bool StartServiceAndWait(int timeoutMs) {
  if (!StartInstalledService()) return false;
  SC_HANDLE service = OpenInstalledService(SERVICE_QUERY_STATUS);
  if (service == nullptr) return ControlFailed("start");
  SERVICE_STATUS status = {};
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  bool queried;
  while ((queried = QueryServiceStatus(service, &status) != FALSE) &&
         status.dwCurrentState == SERVICE_START_PENDING && GetTickCount64() < deadline) {
    Sleep(200);
  }
  CloseServiceHandle(service);
  if (queried && status.dwCurrentState == SERVICE_RUNNING) {
    LogEvent("Service running: %s", kServiceName);
    return true;
  }
  if (queried && status.dwCurrentState == SERVICE_START_PENDING) {
    LogEvent("Service still starting after %d seconds: %s", timeoutMs / 1000, kServiceName);
  } else {
    LogEvent("Service did not start: %s, exit code=%lu, service exit code=%lu", kServiceName,
             status.dwWin32ExitCode, status.dwServiceSpecificExitCode);
  }
  return false;
}

bool StopInstalledService() { return SendServiceControl(SERVICE_CONTROL_STOP); }

bool SendServiceControl(unsigned long control) {
  DWORD access = SERVICE_USER_DEFINED_CONTROL | SERVICE_STOP | SERVICE_PAUSE_CONTINUE;
  SC_HANDLE service = OpenInstalledService(access);
  if (service == nullptr) return ControlFailed("control");
  SERVICE_STATUS status = {};
  BOOL sent = ControlService(service, control, &status);
  DWORD error = GetLastError();
  CloseServiceHandle(service);
  SetLastError(error);
  return sent || ControlFailed("control");
}
