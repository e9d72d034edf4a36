#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "log_file.h"
#include "owned_handle.h"

// flock, not fcntl record locks: those belong to the process, so they would
// not keep two threads of one process apart; flock locks belong to each open
// of the file, and every line opens its own.
LogFileLock::LogFileLock(const char* logPath) {
  char lockPath[kRolledPathSize];
  snprintf(lockPath, sizeof lockPath, "%s.lock", logPath);
  lockPath[sizeof lockPath - 1] = '\0';
  file_.Reset(open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!file_) return;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(kLogLockWaitMilliseconds);
  for (;;) {
    if (flock(file_.get(), LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kLogLockRetryMilliseconds));
  }
}

// Closing the descriptor gives the lock back.
LogFileLock::~LogFileLock() = default;

int64_t LogFileSize(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool AppendToLogFile(const char* path, const char* bytes, size_t length) {
  OwnedHandle file(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!file) return false;
  ssize_t written;
  do {
    written = write(file.get(), bytes, length);
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(length);
}
