#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>

#include "compat.h"
#include "text_file.h"

bool FlushFileToDisk(FILE* file) { return fsync(fileno(file)) == 0; }

bool ReplaceFileAtomically(const char* source, const char* target) {
  return rename(source, target) == 0;
}

// "e": close-on-exec, so not even a child started without posix_spawn's
// closing of descriptors gets the file.
FILE* OpenPrivateFile(const char* path, const char* mode) {
  char privateMode[8];
  CopyText(privateMode, sizeof privateMode - 1, mode);
  size_t length = strlen(privateMode);
  privateMode[length] = 'e';
  privateMode[length + 1] = '\0';
  return fopen(path, privateMode);
}

unsigned long LastFileError() { return static_cast<unsigned long>(errno); }
