/*
 * Follows the same contract as the POSIX build. Identity is the volume serial plus the 64-bit file
 * index, and the size is joined from its high and low halves. A failed read leaves the output
 * empty while still returning true.
 */
#include <windows.h>

#include "data_file_win32.h"
#include "owned_handle.h"
#include "shared_file.h"

bool ReadSharedFile(const char* path, uint64_t offset, size_t maxBytes, std::string* out,
                    FileIdentity* identity, uint64_t* size) {
  HANDLE file = OpenDataFile(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return false;
  OwnedHandle owned(file);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  *size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out->clear();
  if (offset < *size) {
    uint64_t available = *size - offset;
    out->resize(available < maxBytes ? static_cast<size_t>(available) : maxBytes);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    // The offset is split into two 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file, &(*out)[0], static_cast<DWORD>(out->size()), &got, &at)) got = 0;
    out->resize(got);
  }
  return true;
}
