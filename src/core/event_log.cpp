#include "event_log.h"

#include <cstdarg>
#include <cstdio>

#include "data_files.h"
#include "log_file.h"
#include "platform.h"
#include "settings.h"
#include "settings_fields.h"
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

namespace {

// The log's limit in bytes; 0 lets it grow for ever. A value from the INI
// file counts once the form would take it: until Start or Save Config has
// held it to its bounds, one out of them stands for the default, as the form
// would make it.
int64_t LogLimitBytes() {
  int32_t megabytes = BoundedNumberOf(&SettingsRecord::LogMaxMB, SnapshotSettings());
  return int64_t{megabytes} * 1024 * 1024;
}

}  // namespace

// The whole line goes to the file in one write, opened and closed per line:
// each line has reached the system when LogEvent returns, and no writer,
// thread or process, ever holds the log open while another rolls it.
void AppendLogFile(const char* message) {
  char stamp[64];
  FormatLocalTimestamp(CurrentTime(), stamp, sizeof stamp);
  // Room for the stamp and a message whose every character is a line feed.
  char line[2 * 2048 + 128];
  int head = snprintf(line, sizeof line, "[%s] ", stamp);
  size_t used = head > 0 ? static_cast<size_t>(head) : 0;
  used += CopyInTextMode(line + used, sizeof line - used, message);
  used += CopyInTextMode(line + used, sizeof line - used, "\n");
  AppendLogLine(logFilePath, line, used, LogLimitBytes());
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
