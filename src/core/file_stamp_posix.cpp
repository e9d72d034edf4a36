/*
 * Reads a file's size and modification time with stat, folding seconds and nanoseconds into one
 * nanosecond count.
 */
#include "file_stamp.h"

#include <sys/stat.h>

FileStamp ReadFileStamp(const char* path) {
  FileStamp stamp;
  struct stat info;
  if (stat(path, &info) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}
