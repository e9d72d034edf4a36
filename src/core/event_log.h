// The timestamped event log: "Daderi.log" beside the executable and the
// window's log pane.
#ifndef DADERI_CORE_EVENT_LOG_H
#define DADERI_CORE_EVENT_LOG_H

#include <cstddef>

#include "compat.h"
#include "seams.h"

// Formats one message (cut to 2047 characters), appends it stamped to the log
// file and hands the window line to the log pane. Any thread; never fails.
void LogEvent(const char* format, ...) DADERI_PRINTF(1, 2);

// The local time of t as "YYYY-MM-DD hh:mm:ss", or "-" when it cannot be
// converted; always terminated within size bytes.
void FormatLocalTimestamp(TimeValue t, char* buffer, size_t size);

// Appends "[stamp] message" and CR LF to the log file, rolling it first when
// it would grow past LogMaxMB megabytes; silent when the file cannot be
// written.
void AppendLogFile(const char* message);

#endif
