// The log file on disk, shared by every thread and every process that writes
// it: each line is appended with one write while a lock beside the log is
// held, and a log that would grow past its limit is rolled first, keeping
// three older files ("Daderi.log.1" the newest, "Daderi.log.3" the oldest).
#ifndef DADERI_CORE_LOG_FILE_H
#define DADERI_CORE_LOG_FILE_H

#include <cstddef>
#include <cstdint>

#include "owned_handle.h"

// How many rolled files are kept beside the log.
constexpr int kKeptLogFiles = 3;

// The first line of a log that continues a rolled one.
extern const char kLogContinuedMessage[];

// Room for the longest log path and a suffix such as ".3" or ".lock".
constexpr size_t kRolledPathSize = 272;
// "<path>.<number>": the rolled file of that number, cut to size - 1.
void RolledLogPath(const char* path, int number, char* target, size_t size);

// Appends one finished file line (stamp, message and CR LF already in place)
// to the log at path. When maxBytes is above 0 and the log holds something and
// would grow past maxBytes, the log is rolled first and the new one starts
// with the stamped continuation line. Silent when the log cannot be written.
void AppendLogLine(const char* path, const char* line, size_t length, int64_t maxBytes);

// ---- the platform layer (log_file_posix.cpp, log_file_win32.cpp) ----

// An exclusive lock shared by every thread and process that writes the log at
// logPath, taken on a lock file beside it ("Daderi.log.lock"). The
// constructor waits for it; it is given back when the object goes, and by the
// system when the process ends.
class LogFileLock {
 public:
  explicit LogFileLock(const char* logPath);
  ~LogFileLock();
  LogFileLock(const LogFileLock&) = delete;
  LogFileLock& operator=(const LogFileLock&) = delete;
  // False when the lock file could not be opened or locked.
  bool held() const { return held_; }

 private:
  OwnedHandle file_;
  bool held_ = false;
};

// The size of the file in bytes; -1 when it does not exist or cannot be read.
int64_t LogFileSize(const char* path);

// Appends the bytes in one write at the end of the file, creating it when it
// is absent; the handle is not inherited by child processes. False when the
// file cannot be opened or the write fell short.
bool AppendToLogFile(const char* path, const char* bytes, size_t length);

#endif
