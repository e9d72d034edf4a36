/*
 * Saves whether and how the variable was set before overwriting it; the destructor then restores
 * that value, or removes a variable that was unset before.
 */
#include "test_environment.h"

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const std::string& value)
    : name_(name), wasSet_(ReadEnvironmentVariable(name, &saved_)) {
  WriteEnvironmentVariable(name, value.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  WriteEnvironmentVariable(name_.c_str(), wasSet_ ? saved_.c_str() : nullptr);
}
