/*
 * Connects two seams to the main window. Operator questions become message boxes owned by
 * mainWindow, and log lines become heap copies posted as WM_APPEND_LOG, which the window appends
 * and frees. Neither reaches the window before InstallWindowHandlers runs.
 */
#include <cstdlib>
#include <cstring>

#include "main_window.h"
#include "seams.h"

HWND mainWindow = nullptr;

int ShowOperatorBox(const char* text, unsigned style) {
  return MessageBoxA(mainWindow, text, "Devededaza", style);
}

// The copy belongs to the window once the post succeeded; the window frees it.
void PostLogLineToWindow(const char* windowLine) {
  // Lines logged before the window exists, or after it is gone, are dropped.
  if (mainWindow == nullptr || !IsWindow(mainWindow)) return;
  size_t length = strlen(windowLine);
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy == nullptr) return;
  memcpy(copy, windowLine, length + 1);
  // A failed post means the window never receives the copy, so it is freed here.
  if (!PostMessageA(mainWindow, WM_APPEND_LOG, 0, reinterpret_cast<LPARAM>(copy))) free(copy);
}

void InstallWindowHandlers() {
  seams.askOperator = ShowOperatorBox;
  seams.deliverLogLine = PostLogLineToWindow;
}
