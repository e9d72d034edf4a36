#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "text_file.h"

bool FlushFileToDisk(FILE* file) { return fsync(fileno(file)) == 0; }

bool ReplaceFileAtomically(const char* source, const char* target) {
  return rename(source, target) == 0;
}

// Close-on-exec, so not even a child started without posix_spawn's closing of
// descriptors gets the file; a file made here is the owner's alone.
FILE* OpenPrivateFile(const char* path, const char* mode) {
  int flags = O_CLOEXEC;
  if (mode[0] == 'r') {
    flags |= O_RDONLY;
  } else if (mode[0] == 'a') {
    flags |= O_WRONLY | O_CREAT | O_APPEND;
  } else {
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
  }
  int fd = open(path, flags, 0600);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, mode);
  if (file == nullptr) close(fd);
  return file;
}

unsigned long LastFileError() { return static_cast<unsigned long>(errno); }
