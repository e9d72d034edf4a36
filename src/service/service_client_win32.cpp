/*
 * Serves the window and the installer against the service manager. Each call opens the installed
 * service with only the rights it needs, through a ScHandle that closes it on return, then queries
 * or controls it and logs a failure with GetLastError. StartServiceAndWait chains these steps: it
 * waits out a stop still under way, asks for the start, then polls the status every 200 ms and
 * lets StartWatch judge from checkpoint and wait hint when the start has stalled.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "event_log.h"
#include "platform.h"
#include "sc_handle.h"
#include "service_client.h"
#include "service_names.h"
#include "start_progress.h"

namespace {

// The service opened with the rights the window needs; null (with the error
// left in GetLastError) when it cannot be. The manager handle is not needed
// afterwards.
SC_HANDLE OpenInstalledService(DWORD access) {
  // The manager handle closes when this returns, keeping GetLastError. The caller owns the
  // returned service handle.
  ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.get() == nullptr) return nullptr;
  return OpenServiceA(manager.get(), kServiceName, access);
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
  // n + 1 < size leaves room for the terminator. For "\"C:\\A B\\p.exe\" --service" the copy stops
  // at the closing quote, giving C:\A B\p.exe; an unquoted line stops at its first blank.
  while (begin[n] != '\0' && begin[n] != end && n + 1 < size) {
    program[n] = begin[n];
    ++n;
  }
  program[n] = '\0';
}

// The service's own stop is bounded (see the stop wait of --uninstall-service).
constexpr int kStoppingWaitMs = 30000;

void WaitWhileStopping(SC_HANDLE service, int limitMs) {
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limitMs);
  SERVICE_STATUS status = {};
  // Polling ends when a query fails, the state leaves STOP_PENDING, or limitMs has passed; nothing
  // is returned, so the start that follows reports any trouble.
  while (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOP_PENDING &&
         GetTickCount64() < deadline) {
    Sleep(200);
  }
}

bool ControlFailed(const char* what) {
  LogEvent("Service %s failed, error=%lu", what, GetLastError());
  return false;
}

}  // namespace

bool ServiceInstalledForThisProgram() {
  ScHandle service(OpenInstalledService(SERVICE_QUERY_CONFIG));
  if (service.get() == nullptr) return false;
  DWORD needed = 0;
  // This first call, with no buffer, only learns the size needed; 64 KiB or more is refused rather
  // than read.
  QueryServiceConfigA(service.get(), nullptr, 0, &needed);
  if (needed == 0 || needed >= 65536) return false;
  alignas(QUERY_SERVICE_CONFIGA) char buffer[65536];
  QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  if (!QueryServiceConfigA(service.get(), config, sizeof buffer, &needed) ||
      config->lpBinaryPathName == nullptr)
    return false;
  char installed[260];
  ProgramOfCommandLine(config->lpBinaryPathName, installed, sizeof installed);
  char program[260];
  GetExecutablePath(program, sizeof program);
  // Case is ignored, as in Windows paths.
  return _stricmp(installed, program) == 0;
}

ServiceState QueryServiceState() {
  ScHandle service(OpenInstalledService(SERVICE_QUERY_STATUS));
  SERVICE_STATUS status = {};
  if (service.get() == nullptr || !QueryServiceStatus(service.get(), &status))
    return ServiceState::kAbsent;
  switch (status.dwCurrentState) {
    case SERVICE_START_PENDING:
      return ServiceState::kStarting;
    case SERVICE_RUNNING:
    // Pausing, paused and continuing states all count as running.
    case SERVICE_CONTINUE_PENDING:
    case SERVICE_PAUSE_PENDING:
    case SERVICE_PAUSED:
      return ServiceState::kRunning;
    case SERVICE_STOP_PENDING:
      return ServiceState::kStopping;
    default:
      // Covers SERVICE_STOPPED and any state not listed above.
      return ServiceState::kStopped;
  }
}

bool StartInstalledService() {
  ScHandle service(OpenInstalledService(SERVICE_START));
  if (service.get() == nullptr) return ControlFailed("start");
  // A service that is already running counts as started.
  return StartServiceA(service.get(), 0, nullptr) ||
         GetLastError() == ERROR_SERVICE_ALREADY_RUNNING || ControlFailed("start");
}

bool StartServiceAndWait(int quietLimitMs) {
  ScHandle service(OpenInstalledService(SERVICE_QUERY_STATUS));
  if (service.get() == nullptr) return ControlFailed("start");
  // An installer stops the service before it replaces the program and starts
  // it right afterwards; a start asked for while it is still stopping fails.
  WaitWhileStopping(service.get(), kStoppingWaitMs);
  if (!StartInstalledService()) return false;
  SERVICE_STATUS status = {};
  StartWatch watch(GetTickCount64(), static_cast<uint32_t>(quietLimitMs));
  bool queried;
  // queried records whether the last status query succeeded, so the outcome below never rests on a
  // status that was not read.
  while ((queried = QueryServiceStatus(service.get(), &status) != FALSE) &&
         status.dwCurrentState == SERVICE_START_PENDING &&
         watch.KeepWaiting(status.dwCheckPoint, status.dwWaitHint, GetTickCount64())) {
    Sleep(200);
  }
  if (queried && status.dwCurrentState == SERVICE_RUNNING) {
    LogEvent("Service running: %s", kServiceName);
    return true;
  }
  if (queried && status.dwCurrentState == SERVICE_START_PENDING) {
    LogEvent("Service still starting, with no progress for %lu seconds: %s",
             std::max<unsigned long>(status.dwWaitHint, quietLimitMs) / 1000, kServiceName);
  } else {
    // Reached when the service stopped during its start or a query failed; the codes are those of
    // the last status read, or zeros.
    LogEvent("Service did not start: %s, exit code=%lu, service exit code=%lu", kServiceName,
             status.dwWin32ExitCode, status.dwServiceSpecificExitCode);
  }
  return false;
}

bool StopInstalledService() { return SendServiceControl(SERVICE_CONTROL_STOP); }

bool SendServiceControl(unsigned long control) {
  // One set of rights covers stop, pause or continue and the user-defined codes, so both stop and
  // the maintenance controls use this opener.
  DWORD access = SERVICE_USER_DEFINED_CONTROL | SERVICE_STOP | SERVICE_PAUSE_CONTINUE;
  ScHandle service(OpenInstalledService(access));
  if (service.get() == nullptr) return ControlFailed("control");
  SERVICE_STATUS status = {};
  return ControlService(service.get(), control, &status) || ControlFailed("control");
}
