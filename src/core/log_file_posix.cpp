#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "log_file.h"

// flock, not fcntl record locks: those belong to the process, so they would
// not keep two threads of one process apart; flock locks belong to each open
// of the file, and every line opens its own.
LogFileLock::LogFileLock(const char* logPath) : handle_(-1) {
  char lockPath[kRolledPathSize];
  snprintf(lockPath, sizeof lockPath, "%s.lock", logPath);
  lockPath[sizeof lockPath - 1] = '\0';
  int fd = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(fd);
    return;
  }
  handle_ = fd;
  held_ = true;
}

LogFileLock::~LogFileLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

int64_t LogFileSize(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool AppendToLogFile(const char* path, const char* bytes, size_t length) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ssize_t written;
  do {
    written = write(fd, bytes, length);
  } while (written < 0 && errno == EINTR);
  close(fd);
  return written == static_cast<ssize_t>(length);
}
