// Reading files that another process appends to, rolls or replaces at the
// same time: the log that the window follows while the Windows service writes
// it.
#ifndef DADERI_CORE_SHARED_FILE_H
#define DADERI_CORE_SHARED_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

// Which file a path leads to, so that a file renamed away and a new one put
// in its place can be told apart.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity& o) const { return volume == o.volume && index == o.index; }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// Reads at most maxBytes from offset on into out (replacing its content),
// with the file's identity and size, through a handle that never keeps
// another process from appending, renaming or replacing the file. False when
// the file cannot be opened.
bool ReadSharedFile(const char* path, uint64_t offset, size_t maxBytes, std::string* out,
                    FileIdentity* identity, uint64_t* size);

#endif
