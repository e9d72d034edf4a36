#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "owned_handle.h"
#include "data_file_win32.h"
#include "text_file.h"

bool FlushFileToDisk(FILE* file) { return _commit(_fileno(file)) == 0; }

// rename() refuses to replace an existing file on Windows.
bool ReplaceFileAtomically(const char* source, const char* target) {
  return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The C runtime's fopen makes an inheritable handle, and every child started
// with inheritance on would hold the file; the data file's own handle stays
// here, and the runtime takes it over. Appends use FILE_APPEND_DATA alone, so
// each write lands at the end even when the other thread appends through a
// handle of its own.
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
  HANDLE handle = OpenDataFile(path, access, disposition);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  OwnedHandle owned(handle);
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) return nullptr;
  owned.Release();  // the descriptor owns it now
  FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

unsigned long LastFileError() { return GetLastError(); }
