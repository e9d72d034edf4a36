#include "log_file.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "event_log.h"
#include "text_file.h"

const char kLogContinuedMessage[] = "Log continued from Daderi.log.1";

void RolledLogPath(const char* path, int number, char* target, size_t size) {
  snprintf(target, size, "%s.%d", path, number);
  target[size - 1] = '\0';
}

namespace {

// Shifts every kept file up by one (the oldest goes) and makes the log the
// newest of them. Stops at the first step that fails, so that no file is
// ever replaced by another before it has itself moved on: a failed roll
// leaves every line in place and the log simply goes on growing.
bool RollLogFiles(const char* path) {
  char from[kRolledPathSize];
  char to[kRolledPathSize];
  for (int number = kKeptLogFiles - 1; number >= 1; --number) {
    RolledLogPath(path, number, from, sizeof from);
    if (LogFileSize(from) < 0) continue;
    RolledLogPath(path, number + 1, to, sizeof to);
    if (!ReplaceFileAtomically(from, to)) return false;
  }
  RolledLogPath(path, 1, to, sizeof to);
  return ReplaceFileAtomically(path, to);
}

// The stamped continuation line followed by the line itself, in one write.
void StartNewLog(const char* path, const char* line, size_t length) {
  char stamp[64];
  FormatLocalTimestamp(CurrentTime(), stamp, sizeof stamp);
  char text[4400];
  int head = snprintf(text, sizeof text, "[%s] %s\r\n", stamp, kLogContinuedMessage);
  if (head < 0 || static_cast<size_t>(head) + length >= sizeof text) {
    AppendToLogFile(path, text, strnlen(text, sizeof text));
    AppendToLogFile(path, line, length);
    return;
  }
  memcpy(text + head, line, length);
  AppendToLogFile(path, text, static_cast<size_t>(head) + length);
}

}  // namespace

namespace {

// Lines that could not be written yet to the log at pendingPath, oldest
// first. Only lines of this process: another process keeps its own.
std::mutex pendingLock;
std::string pendingPath;
std::string pendingLines;

// Appends the line after whatever waits, in one write; keeps the whole when
// the write fails. A line that no longer fits among the kept ones is dropped,
// and so are kept lines of another log than this one.
void AppendWithPending(const char* path, const char* line, size_t length) {
  std::lock_guard<std::mutex> hold(pendingLock);
  if (pendingPath != path) {
    pendingPath = path;
    pendingLines.clear();
  }
  if (pendingLines.empty()) {
    if (AppendToLogFile(path, line, length)) return;
  } else {
    std::string all = pendingLines;
    all.append(line, length);
    if (AppendToLogFile(path, all.data(), all.size())) {
      pendingLines.clear();
      return;
    }
  }
  if (pendingLines.size() + length <= kLogPendingBytes) pendingLines.append(line, length);
}

}  // namespace

// The size is looked at and the line written under the one lock that every
// writer of this log takes, so no process appends to a file that another is
// moving away, and each line lands whole in exactly one file. Without the
// lock (no rights to make the lock file, or another process keeps it past the
// wait) the line is still appended but the log is never rolled.
void AppendLogLine(const char* path, const char* line, size_t length, int64_t maxBytes) {
  if (path == nullptr || path[0] == '\0') return;  // no data files resolved yet
  LogFileLock lock(path);
  if (lock.held() && maxBytes > 0) {
    int64_t size = LogFileSize(path);
    if (size > 0 && size + static_cast<int64_t>(length) > maxBytes && RollLogFiles(path)) {
      StartNewLog(path, line, length);
      return;
    }
  }
  AppendWithPending(path, line, length);
}
