#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared_file.h"

bool ReadSharedFile(const char* path, uint64_t offset, size_t maxBytes, std::string* out,
                    FileIdentity* identity, uint64_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return false;
  }
  identity->volume = static_cast<uint64_t>(info.st_dev);
  identity->index = static_cast<uint64_t>(info.st_ino);
  *size = static_cast<uint64_t>(info.st_size);
  out->clear();
  if (offset < *size) {
    uint64_t available = *size - offset;
    out->resize(available < maxBytes ? static_cast<size_t>(available) : maxBytes);
    ssize_t got = pread(fd, &(*out)[0], out->size(), static_cast<off_t>(offset));
    out->resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  close(fd);
  return true;
}
