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

#endif
