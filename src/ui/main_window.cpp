#include "main_window.h"

#include <windows.h>

#include <commctrl.h>

#include "data_files.h"
#include "event_log.h"
#include "knock_keys.h"
#include "settings.h"
#include "settings_form.h"
#include "window_commands.h"
#include "window_role.h"
#include "window_view.h"

const char kMainWindowClass[] = "Daderi_GUI_Class";
HINSTANCE programInstance;

namespace {

constexpr UINT_PTR kRefreshTimer = 1;

// Chosen at the start of WM_CREATE, before any other message can use it.
const WindowRole* role;

// A command's message box runs a modal loop that still dispatches posted
// messages to this window. A command started from inside it would overlap the
// one waiting for its answer (two Starts could each begin a worker), so one
// runs at a time: a command arriving meanwhile is dropped, and a close request
// waits until the running command has ended.
bool commandRunning;
bool closeRequestRunning;
bool closeDeferred;

void CreateWindowContents(HWND window) {
  mainWindow = window;
  InstallWindowHandlers();
  role = &ChooseWindowRole();
  InitCommonControls();
  CreateControls(window);
  PutSettingsInForce(ReadSettingsFile());
  FillFormFromSettings();
  SetTimer(window, kRefreshTimer, 1000, nullptr);
  LogEvent("Program started.");
  LogEvent("Config file: %s", iniFilePath);
  NarrowDataFileAccess();
  role->begin();
}

void RunCommandOnce(int id) {
  if (commandRunning) return;
  commandRunning = true;
  RunWindowCommand(*role, id);
  commandRunning = false;
  if (closeDeferred) {
    closeDeferred = false;
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
  }
}

void CloseOnce() {
  if (closeRequestRunning) return;
  if (commandRunning) {
    closeDeferred = true;
    return;
  }
  closeRequestRunning = commandRunning = true;
  HandleCloseRequest(mainWindow);
  closeRequestRunning = commandRunning = false;
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateWindowContents(window);
      return 0;
    case WM_SIZE:
      LayoutControls(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_DESTROY:
      KillTimer(window, kRefreshTimer);
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      CloseOnce();
      return 0;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (!IsCommandId(id)) break;
      RunCommandOnce(id);
      return 0;
    }
    case WM_TIMER:
      role->refreshEachTick();
      return 0;
    case WM_APPEND_LOG:
      TakeLogLine(lParam);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainWindowClass() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = programInstance;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kMainWindowClass;
  return RegisterClassA(&windowClass) != 0;
}

HWND CreateMainWindow() {
  return CreateWindowExA(0, kMainWindowClass, "Devededaza", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                         CW_USEDEFAULT, 1100, 720, nullptr, nullptr, programInstance, nullptr);
}
