#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform.h"
#include "text_file.h"

void GetExecutablePath(char* buffer, size_t size) {
  if (size == 0) return;
  DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
  if (n == 0) buffer[0] = '\0';
  buffer[size - 1] = '\0';
}

bool ToLocalTime(time_t t, struct tm* out) { return localtime_s(out, &t) == 0; }

bool FlushFileToDisk(FILE* file) { return _commit(_fileno(file)) == 0; }

// rename() refuses to replace an existing file on Windows.
bool ReplaceFileAtomically(const char* source, const char* target) {
  return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

CopyOutcome CopyFileIfAbsent(const char* source, const char* target, unsigned long* error) {
  if (CopyFileA(source, target, TRUE)) return CopyOutcome::kCopied;
  DWORD failure = GetLastError();
  if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS)
    return CopyOutcome::kTargetExists;
  *error = failure;
  return CopyOutcome::kFailed;
}

// The C runtime's fopen makes an inheritable handle, and every child started
// with inheritance on would hold the file. CreateFileA without security
// attributes makes one that stays here; the runtime then takes it over.
// Appends use FILE_APPEND_DATA alone, so each write lands at the end even
// when the other thread appends through a handle of its own. Shared for
// deletion too, so that a reader never keeps another process (the service
// rewriting the whitelist file) from renaming a new file over this one.
FILE* OpenPrivateFile(const char* path, const char* mode) {
  DWORD access = GENERIC_WRITE;
  DWORD disposition = CREATE_ALWAYS;
  int flags = _O_BINARY;
  if (mode[0] == 'r') {
    access = GENERIC_READ;
    disposition = OPEN_EXISTING;
    flags |= _O_RDONLY;
  } else if (mode[0] == 'a') {
    access = FILE_APPEND_DATA;
    disposition = OPEN_ALWAYS;
    flags |= _O_APPEND;
  }
  HANDLE handle =
      CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

unsigned long LastFileError() { return GetLastError(); }
