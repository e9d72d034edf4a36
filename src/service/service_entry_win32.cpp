#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "command_runner.h"
#include "data_files.h"
#include "event_log.h"
#include "knock_run.h"
#include "knock_service.h"
#include "service_entry.h"
#include "service_names.h"
#include "seams.h"
#include "socket_shim.h"
#include "start_progress.h"
#include "team_keys.h"
#include "unattended_service.h"

namespace {

// The knock worker's preparation is a row of firewall commands (the
// baseline, then the rules of every whitelisted address), each a process of
// its own that may take up to the command time limit. The checkpoint rises
// whenever one has finished, and the service manager is told to allow one
// command's time and some more between two rises.
constexpr DWORD kStartWaitMarginMs = 30000;

DWORD StartWaitHint() {
  return static_cast<DWORD>(seams.commandTimeLimitSeconds) * 1000 + kStartWaitMarginMs;
}

constexpr DWORD kStopWaitHintMs = 15000;
// A stop that arrives while the knock service is still starting.
constexpr uint32_t kStoppedWhileStarting = 0xFFFFFFFFu;

SERVICE_STATUS_HANDLE statusHandle;
std::mutex statusLock;  // the handler thread and the main thread both report
SERVICE_STATUS status;

// Requests from the control handler, carried out on the service's main
// thread in the order they came; a stop goes before everything else.
std::mutex requestLock;
std::condition_variable requestArrived;
std::deque<DWORD> requests;
bool stopRequested;

void Report(DWORD state, uint32_t exitCode = 0, DWORD waitHint = 0) {
  std::lock_guard<std::mutex> hold(statusLock);
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN |
                                     SERVICE_ACCEPT_PARAMCHANGE
                               : 0;
  status.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = exitCode;
  bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
  status.dwWaitHint = waitHint;
  SetServiceStatus(statusHandle, &status);
}

void Queue(DWORD control) {
  std::lock_guard<std::mutex> hold(requestLock);
  if (control == SERVICE_CONTROL_STOP) {
    stopRequested = true;
  } else {
    requests.push_back(control);
  }
  requestArrived.notify_all();
}

bool StopRequested() {
  std::lock_guard<std::mutex> hold(requestLock);
  return stopRequested;
}

// The next request; SERVICE_CONTROL_STOP once a stop has come.
DWORD NextRequest() {
  std::unique_lock<std::mutex> hold(requestLock);
  requestArrived.wait(hold, [] { return stopRequested || !requests.empty(); });
  if (stopRequested) return SERVICE_CONTROL_STOP;
  DWORD control = requests.front();
  requests.pop_front();
  return control;
}

// Runs on the dispatcher's thread, which must answer quickly: the work is
// handed to the main thread.
DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING, 0, kStopWaitHintMs);
      Queue(SERVICE_CONTROL_STOP);
      return NO_ERROR;
    case SERVICE_CONTROL_PARAMCHANGE:
    case kControlCleanExpired:
    case kControlDeleteRules:
    case kControlResetFirewall:
    case kControlUndoStrict:
      Queue(control);
      return NO_ERROR;
    case kControlReloadKeys:
      // Only a request to the knock service's own turn, so it is made here.
      ReloadTeamKeysNow();
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// Waits until the run listens: 0 then, kExitNotListening when it ended
// without, kStoppedWhileStarting when a stop came first. While the service
// starts (start is not null), every second in which firewall commands have
// finished raises the checkpoint.
uint32_t AwaitListening(StartProgress* start) {
  for (;;) {
    if (StopRequested()) return kStoppedWhileStarting;
    RunProgress progress = WaitKnockServiceListening(1000);
    if (progress == RunProgress::kListening) return 0;
    if (progress == RunProgress::kEnded) return kExitNotListening;
    if (start != nullptr && start->Advanced(FinishedCommandCount()))
      Report(SERVICE_START_PENDING, 0, StartWaitHint());
  }
}

uint32_t CarryOut(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_PARAMCHANGE:
      return ReloadUnattended();
    case kControlCleanExpired:
      CleanExpiredUnattended();
      return 0;
    case kControlDeleteRules:
      return DeleteRulesUnattended();
    case kControlResetFirewall:
      return ResetFirewallUnattended();
    case kControlUndoStrict:
      UndoStrictUnattended();
      return 0;
    default:
      return 0;
  }
}

// Serves the requests until a stop; the exit code the service ends with.
uint32_t ServeRequests() {
  for (;;) {
    DWORD control = NextRequest();
    if (control == SERVICE_CONTROL_STOP) return 0;
    uint32_t code = CarryOut(control);
    if (code == 0) code = AwaitListening(nullptr);
    if (code == kStoppedWhileStarting) return 0;
    if (code != 0) return code;
  }
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
  statusHandle = RegisterServiceCtrlHandlerExA(kServiceName, ControlHandler, nullptr);
  if (statusHandle == nullptr) {
    LogEvent("Service control handler not registered, error=%lu", GetLastError());
    return;
  }
  Report(SERVICE_START_PENDING, 0, StartWaitHint());
  LogEvent("Service starting. Config file: %s", iniFilePath);
  StartProgress start(FinishedCommandCount());
  NarrowDataFileAccess();
  uint32_t code = StartUnattended();
  if (code == 0) code = AwaitListening(&start);
  if (code == 0) {
    // Only now does the service count as running: its knock port listens.
    Report(SERVICE_RUNNING);
    LogEvent("Service running.");
    code = ServeRequests();
  }
  if (code == kStoppedWhileStarting) code = 0;
  Report(SERVICE_STOP_PENDING, code, kStopWaitHintMs);
  if (IsServiceRunning()) StopKnockService();
  // A worker that outlived its stop gets the same bounded time as at the
  // window's exit; the process does not wait for it longer than that.
  WaitForWorkers(0, 5000);
  LogEvent("Service stopped, exit code=%u", code);
  Report(SERVICE_STOPPED, code);
}

}  // namespace

int RunServiceEntry() {
  if (!StartSocketLayer()) {
    LogEvent("WSAStartup failed.");
    return 1;
  }
  SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(kServiceName), ServiceMain},
                                  {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherA(table)) {
    LogEvent("--service: not started by the service manager, error=%lu", GetLastError());
    StopSocketLayer();
    return 1;
  }
  StopSocketLayer();
  return 0;
}
