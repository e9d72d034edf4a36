#include <cerrno>
#include <fcntl.h>

#include "platform_facts.h"

unsigned long ErrorOpeningADirectoryToWrite() { return EISDIR; }
unsigned long ErrorOpeningAMissingFile() { return ENOENT; }

bool ChildrenInherit(FILE* file) {
  int flags = fcntl(fileno(file), F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}
