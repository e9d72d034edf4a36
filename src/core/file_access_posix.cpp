#include <sys/stat.h>

#include "file_access.h"

// The owner stands for SYSTEM and Administrators: group and others get nothing.
FileAccess ReadFileAccess(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return FileAccess::kMissing;
  return (info.st_mode & 077) == 0 ? FileAccess::kProtected : FileAccess::kLoose;
}

std::string RunningAdministratorSid() { return std::string(); }

bool ProtectFile(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return false;
  return chmod(path, info.st_mode & 0700) == 0;
}
