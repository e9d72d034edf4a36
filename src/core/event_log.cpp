#include "event_log.h"

#include <cstdarg>
#include <cstdio>

#include "data_files.h"
#include "platform.h"
#include "shared_file.h"

void FormatLocalTimestamp(TimeValue t, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  struct tm local;
  // The Windows runtime cannot convert times before the epoch; keep that
  // behaviour everywhere so that the stamp reads the same in both builds.
  if (t < 0 || !ToLocalTime(static_cast<time_t>(t), &local)) {
    CopyText(buffer, size, "-");
    return;
  }
  snprintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  buffer[size - 1] = '\0';
}

namespace {

// Text mode as the Windows runtime writes it: every line feed as CR LF.
size_t AppendTextMode(char* target, size_t used, size_t size, const char* text) {
  for (; *text != '\0' && used + 2 < size; ++text) {
    if (*text == '\n') target[used++] = '\r';
    target[used++] = *text;
  }
  return used;
}

}  // namespace

// The whole line goes out in one append: the window and the Windows service
// write the same file, and neither may split or overwrite the other's lines.
void AppendLogFile(const char* message) {
  char stamp[64];
  FormatLocalTimestamp(CurrentTime(), stamp, sizeof stamp);
  char line[4400];  // "[stamp] ", up to 2047 characters doubled, CR LF
  size_t used = 0;
  used = AppendTextMode(line, used, sizeof line, "[");
  used = AppendTextMode(line, used, sizeof line, stamp);
  used = AppendTextMode(line, used, sizeof line, "] ");
  used = AppendTextMode(line, used, sizeof line, message);
  used = AppendTextMode(line, used, sizeof line, "\n");
  AppendToSharedFile(logFilePath, line, used);
}

void LogEvent(const char* format, ...) {
  char message[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  message[sizeof message - 1] = '\0';

  char stamp[64];
  FormatLocalTimestamp(CurrentTime(), stamp, sizeof stamp);
  char windowLine[2300];
  snprintf(windowLine, sizeof windowLine, "[%s] %s\r\n", stamp, message);
  windowLine[sizeof windowLine - 1] = '\0';

  AppendLogFile(message);
  seams.deliverLogLine(windowLine);
}
