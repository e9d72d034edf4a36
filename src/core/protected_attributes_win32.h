// The security attributes that give a file the data files' access list from
// the moment it is created, so that it is never readable by others, not even
// for the time between its creation and a later narrowing. Windows only.
#ifndef DADERI_CORE_PROTECTED_ATTRIBUTES_WIN32_H
#define DADERI_CORE_PROTECTED_ATTRIBUTES_WIN32_H

#include <windows.h>

// Not inheritable by child processes. Null when the descriptor could not be
// built; the file then gets the folder's list, and the start narrows it.
SECURITY_ATTRIBUTES* ProtectedFileAttributes();

#endif
