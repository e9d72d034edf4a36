#include "event_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform.h"
#include "data_files.h"
#include "text_file.h"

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

// Opened and closed per line: each line has reached the system when LogEvent
// returns, and the two threads never share a handle.
void AppendLogFile(const char* message) {
  FILE* file = OpenPrivateFile(logFilePath, "ab");
  if (file == nullptr) return;
  char stamp[64];
  FormatLocalTimestamp(CurrentTime(), stamp, sizeof stamp);
  char head[80];
  snprintf(head, sizeof head, "[%s] ", stamp);
  WriteTextModeString(file, head);
  WriteTextModeString(file, message);
  WriteTextModeString(file, "\n");
  fclose(file);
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
