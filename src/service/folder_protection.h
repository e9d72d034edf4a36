// Whether a program folder is safe to run a service from: nobody but
// administrators may change what is in it.
#ifndef DADERI_SERVICE_FOLDER_PROTECTION_H
#define DADERI_SERVICE_FOLDER_PROTECTION_H

#include <cstdint>
#include <string>
#include <vector>

enum class AceKind { kAllow, kDeny, kOther };

// One entry of a folder's access list: the SID as text ("S-1-5-18"), the
// access mask and what the entry does.
struct FolderAce {
  std::string sid;
  uint32_t mask;
  AceKind kind;
};

// A folder's access list; a null one (no list at all) lets everybody in.
struct FolderAccess {
  bool nullList = false;
  std::vector<FolderAce> aces;
};

// True when an allow entry grants a right to change the folder's content or
// its permissions (write, append, delete a child, WRITE_DAC, WRITE_OWNER,
// GENERIC_WRITE, GENERIC_ALL) to a SID other than SYSTEM, Administrators,
// TrustedInstaller, CREATOR OWNER and installingAdministrator (the SID of
// the administrator who installs, empty when none), or when the list is null.
bool NonAdministratorsCanChange(const FolderAccess& access,
                                const std::string& installingAdministrator);

// Reads the folder's access list; false (with the system's error in *error)
// when it cannot be read.
bool ReadFolderAccess(const char* folder, FolderAccess* access, unsigned long* error);


#endif
