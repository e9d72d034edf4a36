#include <sys/stat.h>

#include "key_file_access.h"

bool KeyFileOpenToOthers(const char* path, unsigned* mode) {
  struct stat info;
  if (stat(path, &info) != 0) return false;
  *mode = static_cast<unsigned>(info.st_mode) & 07777u;
  return (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}
