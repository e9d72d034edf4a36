#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "data_file_win32.h"
#include "log_file.h"
#include "owned_handle.h"

// A lock on a byte of a file rather than a named mutex: the service and the
// window run in different sessions and under different accounts, and both can
// always open a file in the program's folder. LockFileEx locks belong to the
// handle, so two threads of one process keep apart as two processes do, and
// the system gives the lock back when its process dies.
LogFileLock::LogFileLock(const char* logPath) {
  char lockPath[kRolledPathSize];
  snprintf(lockPath, sizeof lockPath, "%s.lock", logPath);
  lockPath[sizeof lockPath - 1] = '\0';
  HANDLE file = OpenDataFile(lockPath, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return;
  file_.Reset(file);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(kLogLockWaitMilliseconds);
  for (;;) {
    OVERLAPPED at = {};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      held_ = true;
      return;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kLogLockRetryMilliseconds));
  }
}

// Closing the handle gives the lock back as well; unlocking first makes it
// free at once rather than when the system gets round to it.
LogFileLock::~LogFileLock() {
  if (!held_) return;
  OVERLAPPED at = {};
  UnlockFileEx(file_.get(), 0, 1, 0, &at);
}

int64_t LogFileSize(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info)) return -1;
  return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// Opened for appending only, so every write goes to the end even when another
// process wrote there since; shared for deletion, so that a roll by another
// writer is never refused because of this handle.
bool AppendToLogFile(const char* path, const char* bytes, size_t length) {
  HANDLE file = OpenDataFile(path, FILE_APPEND_DATA, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  OwnedHandle owned(file);
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr);
  return ok && written == length;
}
