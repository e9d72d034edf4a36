#include <windows.h>

#include "shared_file.h"

namespace {

// Readers and writers alike let every other process write, rename and
// delete: the service replaces the whitelist file and rolls the log while
// the window reads them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// Every appender, in any process, holds an exclusive lock on one byte far
// past any real end of the file while it finds the end and writes there, so
// appends never overlap. (Writes through FILE_APPEND_DATA alone would be
// atomic on Windows, but Wine loses lines that way.) The locked byte is never
// read, so readers are not held up.
bool AppendToSharedFile(const char* path, const char* data, size_t length) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED lockAt = {};
  lockAt.OffsetHigh = 0x7FFFFFFF;
  bool ok = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt) != FALSE;
  LARGE_INTEGER end = {};
  ok = ok && SetFilePointerEx(file, end, nullptr, FILE_END);
  DWORD written = 0;
  ok = ok && WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr) &&
       written == length;
  UnlockFileEx(file, 0, 1, 0, &lockAt);
  CloseHandle(file);
  return ok;
}

bool ReadSharedFile(const char* path, uint64_t offset, size_t maxBytes, std::string* out,
                    FileIdentity* identity, uint64_t* size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    CloseHandle(file);
    return false;
  }
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  *size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out->clear();
  if (offset < *size) {
    uint64_t available = *size - offset;
    out->resize(available < maxBytes ? static_cast<size_t>(available) : maxBytes);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file, &(*out)[0], static_cast<DWORD>(out->size()), &got, &at)) got = 0;
    out->resize(got);
  }
  CloseHandle(file);
  return true;
}
