// The few platform services the core needs besides the INI layer.
#ifndef DADERI_CORE_PLATFORM_H
#define DADERI_CORE_PLATFORM_H

#include <cstddef>
#include <ctime>

// Full path of the running executable, terminated within size bytes; the
// empty text when it cannot be had.
void GetExecutablePath(char* buffer, size_t size);

// Thread-safe conversion to local calendar time; false when it fails.
bool ToLocalTime(time_t t, struct tm* out);

enum class CopyOutcome { kCopied, kTargetExists, kFailed };

// Copies source to target unless target exists, decided in one step by the
// file system so that a file appearing meanwhile is never overwritten. On
// kFailed *error is the platform's error number and no target is left.
CopyOutcome CopyFileIfAbsent(const char* source, const char* target, unsigned long* error);

#endif
