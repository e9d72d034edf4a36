/*
 * Answers the platform facts from Win32: fixed GetLastError codes, the inherit flag of the
 * stream's handle, and no permission bits, so those report -1 or false.
 */
#include <windows.h>

#include <io.h>

#include "platform_facts.h"

unsigned long ErrorOpeningADirectoryToWrite() { return ERROR_ACCESS_DENIED; }
unsigned long ErrorOpeningAMissingFile() { return ERROR_FILE_NOT_FOUND; }

bool ChildrenInherit(FILE* file) {
  DWORD flags = 0;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}

int FilePermissionBits(const std::string&) { return -1; }
bool SetFilePermissionBits(const std::string&, int) { return false; }
