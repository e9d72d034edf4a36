// The program entry of Devededaza.exe: the window with its start-up, message
// loop and shutdown, or one of the command-line actions without a window.
#include <windows.h>

#include <string>

#include "action_console.h"
#include "config_import.h"
#include "data_files.h"
#include "event_log.h"
#include "key_actions.h"
#include "knock_run.h"
#include "main_window.h"
#include "maintenance.h"
#include "program_options.h"
#include "service_client.h"
#include "knock_service.h"
#include "service_entry.h"
#include "service_install.h"
#include "settings.h"
#include "socket_shim.h"
#include "strict_undo.h"

namespace {

// No window exists yet, so the box has no owner; nothing is logged.
int StartupFailure(const char* text) {
  MessageBoxA(nullptr, text, "Devededaza", MB_ICONERROR);
  return 1;
}

// How long --start-service waits at least for a start that shows no
// progress; a start that raises its checkpoint is waited for as long as it
// does (see StartServiceAndWait).
constexpr int kServiceStartWaitMs = 120000;

// A fresh install whose service does not run must not leave a registration
// that points at a program the failed install takes away, nor the rules its
// start may have added.
bool StartNewService() {
  if (StartServiceAndWait(kServiceStartWaitMs)) return true;
  LogEvent("Service did not run, so it is removed again with the program's firewall rules.");
  UninstallService();
  LoadSettings();
  RemoveProgramRules();
  return false;
}

// The actions for installers and scripts: no window and no box, their lines
// in the log, exit code 0 on success and 1 on failure.
int RunAction(const ProgramOptions& options) {
  ResolveDataFiles();
  ResetSettings();
  bool done = false;
  switch (options.action) {
    case ProgramAction::kService:
      return RunServiceEntry();
    case ProgramAction::kInstallService:
      done = InstallService();
      break;
    case ProgramAction::kUninstallService:
      done = UninstallService();
      break;
    case ProgramAction::kStartService:
      done = StartServiceAndWait(kServiceStartWaitMs);
      break;
    case ProgramAction::kStartNewService:
      done = StartNewService();
      break;
    case ProgramAction::kRemoveRules:
      LoadSettings();
      done = RemoveProgramRules();
      break;
    case ProgramAction::kUndoStrict:
      LoadSettings();
      done = UndoStrict();
      break;
    case ProgramAction::kImportConfig:
      done = ImportConfig(options.configFile.c_str());
      break;
    case ProgramAction::kWindow:
    case ProgramAction::kAddKey:
    case ProgramAction::kRevokeKey:
    case ProgramAction::kListKeys:
      break;
  }
  return done ? 0 : 1;
}

// The key actions report on the console they were started from (or the
// redirected output) as well as in the log, their command-line mistakes too.
int RunKeyActionOnConsole(const ProgramOptions& options) {
  ResolveDataFiles();
  ResetSettings();
  std::string console;
  int code = RunKeyAction(options, SystemKeyServiceLink(), &console);
  WriteActionConsole(console);
  return code;
}

}  // namespace

// accessLock is a std::mutex, constructed before WinMain runs and destroyed
// after it returns, so it brackets every thread of the program without an
// explicit initialisation or deletion step here.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  // The program runs as administrator from a folder anyone may have written
  // to: a DLL loaded later by name (Winsock's providers, the common
  // controls' helpers) must come from the system directory, never from there.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  programInstance = instance;
  ProgramOptions options = ParseProgramOptions(commandLine);
  if (IsKeyAction(options.action)) return RunKeyActionOnConsole(options);
  if (!options.error.empty()) return StartupFailure(options.error.c_str());
  if (options.action != ProgramAction::kWindow) return RunAction(options);
  ResolveDataFiles();
  ResetSettings();

  if (!StartSocketLayer()) return StartupFailure("WSAStartup failed.");
  if (!RegisterMainWindowClass()) {
    int code = StartupFailure("RegisterClass failed.");
    StopSocketLayer();
    return code;
  }
  HWND window = CreateMainWindow();
  if (window == nullptr) {
    int code = StartupFailure("CreateWindow failed.");
    StopSocketLayer();
    return code;
  }
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  // As if the operator pressed Start: the form is read and checked, and a
  // Strict question is asked as usual.
  if (options.start) PostMessageA(window, WM_COMMAND, MAKEWPARAM(kStartButtonId, BN_CLICKED), 0);

  MSG message = {};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // GetMessageA fails only for a bad argument; end as for a failed start.
  int exitCode = message.message == WM_QUIT ? static_cast<int>(message.wParam) : 1;

  if (IsServiceRunning()) StopKnockService();
  // A run that ended by itself still holds its finished worker thread.
  ReleaseEndedRun();
  // A worker that outlived its stop may still be inside a firewall command.
  // It gets the same bounded time; if it is still busy, the process ends
  // without tearing down the sockets and the whitelist under its feet (the
  // whitelist file is only ever replaced whole, so nothing is left torn).
  if (!WaitForWorkers(0, 5000)) ExitProcess(static_cast<UINT>(exitCode));
  StopSocketLayer();
  return exitCode;
}
