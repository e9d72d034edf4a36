#include "window_in_process.h"

#include "knock_service.h"
#include "data_files.h"
#include "settings.h"
#include "whitelist.h"

void WindowInProcess::SetUp() {
  std::string ini = InitialIni();
  if (!ini.empty()) WriteFileBytes(iniFilePath, ini);
  programInstance = GetModuleHandleA(nullptr);
  static bool registered = RegisterMainWindowClass();
  ASSERT_TRUE(registered);
  ASSERT_NE(nullptr, CreateMainWindow());
  Pump();
}

void WindowInProcess::TearDown() {
  if (IsServiceRunning()) StopKnockService();
  if (IsWindow(mainWindow)) DestroyWindow(mainWindow);
  Pump();  // takes the quit message of WM_DESTROY too
  mainWindow = nullptr;
  ClearWhitelist();
}

void WindowInProcess::Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

std::string WindowInProcess::Text(HWND control) const {
  std::string text(GetWindowTextLengthA(control) + 1, '\0');
  text.resize(GetWindowTextA(control, &text[0], static_cast<int>(text.size())));
  return text;
}
