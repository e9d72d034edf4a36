/*
 * Opens the file read-only and takes its device and inode as identity, with its size at that
 * moment. pread reads from the offset without moving a shared position. An offset at or past the
 * size yields empty output but still true.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "owned_handle.h"
#include "shared_file.h"

bool ReadSharedFile(const char* path, uint64_t offset, size_t maxBytes, std::string* out,
                    FileIdentity* identity, uint64_t* size) {
  OwnedHandle file(open(path, O_RDONLY | O_CLOEXEC));
  if (!file) return false;
  struct stat info;
  if (fstat(file.get(), &info) != 0) return false;
  identity->volume = static_cast<uint64_t>(info.st_dev);
  identity->index = static_cast<uint64_t>(info.st_ino);
  *size = static_cast<uint64_t>(info.st_size);
  out->clear();
  // A size below the offset lets the caller see that the file shrank or was replaced.
  if (offset < *size) {
    uint64_t available = *size - offset;
    out->resize(available < maxBytes ? static_cast<size_t>(available) : maxBytes);
    ssize_t got = pread(file.get(), &(*out)[0], out->size(), static_cast<off_t>(offset));
    out->resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  return true;
}
