// Placeholder until the INI reader and writer land.
#include "ini_file.h"
#include "compat.h"

int32_t IniReadInt(const char*, const char*, int32_t defaultValue, const char*) { return defaultValue; }
uint32_t IniReadString(const char*, const char*, const char* defaultValue, char* out, uint32_t size,
                       const char*) {
  CopyText(out, size, defaultValue);
  return static_cast<uint32_t>(strlen(out));
}
bool IniWriteString(const char*, const char*, const char*, const char*) { return false; }
