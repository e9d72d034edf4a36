/*
 * The Windows side of the platform services, each a thin wrapper over one system call.
 */
#include <windows.h>

#include "platform.h"

void GetExecutablePath(char* buffer, size_t size) {
  if (size == 0) return;
  DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
  if (n == 0) buffer[0] = '\0';
  // GetModuleFileNameA cuts a path that does not fit, so the last byte is set to end the text.
  buffer[size - 1] = '\0';
}

bool ToLocalTime(time_t t, struct tm* out) { return localtime_s(out, &t) == 0; }

CopyOutcome CopyFileIfAbsent(const char* source, const char* target, unsigned long* error) {
  if (CopyFileA(source, target, TRUE)) return CopyOutcome::kCopied;
  DWORD failure = GetLastError();
  if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS)
    return CopyOutcome::kTargetExists;
  *error = failure;
  return CopyOutcome::kFailed;
}
