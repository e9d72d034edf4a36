/*
 * POSIX versions through getenv, setenv (with overwrite) and unsetenv; here PATH always decides
 * whether the firewall tools can be found.
 */
#include <cstdlib>

#include "test_environment.h"

bool ReadEnvironmentVariable(const char* name, std::string* value) {
  const char* text = getenv(name);
  if (text == nullptr) return false;
  *value = text;
  return true;
}

void WriteEnvironmentVariable(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

bool FirewallToolsFoundThroughPath() { return true; }
