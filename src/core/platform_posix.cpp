#include <cstdio>
#include <unistd.h>

#include "platform.h"
#include "text_file.h"

void GetExecutablePath(char* buffer, size_t size) {
  if (size == 0) return;
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  buffer[n > 0 ? n : 0] = '\0';
}

bool ToLocalTime(time_t t, struct tm* out) { return localtime_r(&t, out) != nullptr; }

bool FlushFileToDisk(FILE* file) { return fsync(fileno(file)) == 0; }

bool ReplaceFileAtomically(const char* source, const char* target) {
  return rename(source, target) == 0;
}
