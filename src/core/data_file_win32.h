// The one way the program opens and creates its data files' handles on
// Windows. Windows only.
#ifndef DADERI_CORE_DATA_FILE_WIN32_H
#define DADERI_CORE_DATA_FILE_WIN32_H

#include <windows.h>

// CreateFileA for a data file: shared for reading, writing and deletion (the
// window reads and follows what the service appends, rolls and replaces, and
// no reader may keep a writer from renaming a new file over the old one), not
// inherited by child processes, and a file it creates carries the data files'
// access list from its first moment (SYSTEM and Administrators only).
// INVALID_HANDLE_VALUE when it failed.
HANDLE OpenDataFile(const char* path, DWORD access, DWORD disposition);

#endif
