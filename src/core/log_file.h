// The log file on disk, shared by every thread and every process that writes
// it: each line is appended with one write while a lock beside the log is
// held, and a log that would grow past its limit is rolled first, keeping
// three older files ("Daderi.log.1" the newest, "Daderi.log.3" the oldest).
#ifndef DADERI_CORE_LOG_FILE_H
#define DADERI_CORE_LOG_FILE_H

#include <cstddef>
#include <cstdint>

#include "owned_handle.h"

// The most bytes of lines kept for a log that cannot be written at the moment.
constexpr size_t kLogPendingBytes = 1024 * 1024;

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
// with the stamped continuation line. A line that cannot be written (another
// process holds the log open without sharing it) is kept, up to
// kLogPendingBytes, and written before the next line that can be.
void AppendLogLine(const char* path, const char* line, size_t length, int64_t maxBytes);

// ---- the platform layer (log_file_posix.cpp, log_file_win32.cpp) ----

// How long a writer waits for the log's lock. Any process that can open the
// lock file can hold the lock for ever; past this wait the line is written
// without it rather than lost or waited on.
constexpr int kLogLockWaitMilliseconds = 2000;
// How often a waiting writer tries the lock again.
constexpr int kLogLockRetryMilliseconds = 10;

// An exclusive lock shared by every thread and process that writes the log at
// logPath, taken on a lock file beside it ("Daderi.log.lock"). The
// constructor waits for it at most kLogLockWaitMilliseconds; it is given back
// when the object goes, and by the system when the process ends.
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
