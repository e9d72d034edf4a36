#include <windows.h>

#include <vector>

#include "test_environment.h"

// The process environment block, which CreateProcessA hands on; the C
// runtime's copy of it is not what children get.
bool ReadEnvironmentVariable(const char* name, std::string* value) {
  DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return false;
  std::vector<char> text(size);
  DWORD length = GetEnvironmentVariableA(name, text.data(), size);
  if (length >= size) return false;
  value->assign(text.data(), length);
  return true;
}

void WriteEnvironmentVariable(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
}

bool FirewallToolsFoundThroughPath() { return false; }
