// Whether a client key file is open to other users of the machine: on POSIX
// its mode, as ssh checks a private key's. On Windows a file takes its access
// list from its folder (a user's profile is private), so it is not checked.
#ifndef DADERI_TOOLS_KNOCK_KEY_FILE_ACCESS_H
#define DADERI_TOOLS_KNOCK_KEY_FILE_ACCESS_H

// True, with *mode its permission bits, when the file's group or others have
// any permission on it; false when they have none or it cannot be told.
bool KeyFileOpenToOthers(const char* path, unsigned* mode);

#endif
