// The access list of the program's data files: SYSTEM and Administrators,
// full control, nobody else, and nothing inherited from the folder (on POSIX
// the owner alone, mode 0600). The INI file holds both passwords and the
// service runs as SYSTEM from these files, so no other user may read or
// change them.
#ifndef DADERI_CORE_FILE_ACCESS_H
#define DADERI_CORE_FILE_ACCESS_H

#include <cstdint>
#include <string>
#include <vector>

enum class FileAccess { kMissing, kProtected, kLoose, kUnknown };

// The access list path has now. kUnknown when it cannot be read.
FileAccess ReadFileAccess(const char* path);
// Gives path the protected access list; false when that failed.
bool ProtectFile(const char* path);

// One entry of an access list, with its trustee as SID text ("S-1-5-18").
struct AccessEntry {
  std::string sid;
  uint32_t mask;
  bool allows;  // an allow entry; false for a deny entry
};

// Whether a list is as narrow as the protected one: present (no list at all
// lets everyone in) and allowing nobody but SYSTEM, Administrators and
// ownAdministrator, the administrator account this program runs as (empty
// when none); a file that administrator made may name it. Deny entries take
// nothing away from that. Whether the list also inherits from the folder does
// not count: what the folder hands down shows in the entries.
bool IsProtectedAccessList(bool present, const std::vector<AccessEntry>& entries,
                           const std::string& ownAdministrator);

// The SID of the account this process runs as when it is a member of
// Administrators, else the empty text (and always empty on POSIX).
std::string RunningAdministratorSid();

// When path exists with a looser list than the protected one, narrows it and
// logs "Access to %s narrowed to SYSTEM and Administrators.". A list that
// cannot be narrowed is logged as such.
void NarrowFileAccess(const char* path);

#endif
