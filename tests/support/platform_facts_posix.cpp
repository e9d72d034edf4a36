/*
 * Answers the platform facts from POSIX: fixed errno values, the FD_CLOEXEC flag of the stream's
 * descriptor, and the low twelve mode bits read with stat and set with chmod.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform_facts.h"

unsigned long ErrorOpeningADirectoryToWrite() { return EISDIR; }
unsigned long ErrorOpeningAMissingFile() { return ENOENT; }

bool ChildrenInherit(FILE* file) {
  int flags = fcntl(fileno(file), F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

int FilePermissionBits(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

bool SetFilePermissionBits(const std::string& path, int bits) {
  return chmod(path.c_str(), static_cast<mode_t>(bits)) == 0;
}
