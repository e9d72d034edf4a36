// A cheap sign of a file having changed: its size and modification time,
// read without opening it, so that a file edited by hand can be noticed by
// looking every second or so.
#ifndef DADERI_CORE_FILE_STAMP_H
#define DADERI_CORE_FILE_STAMP_H

#include <cstdint>

struct FileStamp {
  bool exists = false;
  uint64_t size = 0;
  int64_t modified = 0;  // in the file system's finest unit (ns, or 100 ns on Windows)
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && size == o.size && modified == o.modified;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of the file at path now; exists false when there is none or it
// cannot be looked at.
FileStamp ReadFileStamp(const char* path);

#endif
