#include <windows.h>

#include "ini_file.h"

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key, defaultValue, path));
}

uint32_t IniReadString(const char* section, const char* key, const char* defaultValue,
                       char* out, uint32_t size, const char* path) {
  return GetPrivateProfileStringA(section, key, defaultValue, out, size, path);
}

bool IniWriteString(const char* section, const char* key, const char* value, const char* path) {
  // Windows itself refuses to write a read-only file; Wine run as root does
  // not, so the attribute is honoured here on every system alike.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  return WritePrivateProfileStringA(section, key, value, path) != 0;
}
