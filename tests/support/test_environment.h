// Environment variables of the test process, which every child process it
// starts inherits.
#ifndef DADERI_TESTS_SUPPORT_TEST_ENVIRONMENT_H
#define DADERI_TESTS_SUPPORT_TEST_ENVIRONMENT_H

#include <string>

// The value of a variable; false when it is not set.
bool ReadEnvironmentVariable(const char* name, std::string* value);
// Sets a variable, or removes it when value is null.
void WriteEnvironmentVariable(const char* name, const char* value);

// Sets a variable for the life of the object, then puts back what was there.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::string saved_;
  bool wasSet_;
};

// True where a test can make the firewall tools impossible to start by
// changing PATH. The windows build starts them from the system directory of
// the Wine prefix, which every test shares, so there they stay reachable.
bool FirewallToolsFoundThroughPath();

#endif
