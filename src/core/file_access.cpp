/*
 * Judges whether a file's access list admits only SYSTEM, Administrators and an optional own
 * administrator SID, and narrows a file whose access reads as loose, logging the outcome.
 */
#include "file_access.h"

#include "event_log.h"

namespace {

const char kSystemSid[] = "S-1-5-18";
const char kAdministratorsSid[] = "S-1-5-32-544";

}  // namespace

bool IsProtectedAccessList(bool present, const std::vector<AccessEntry>& entries,
                           const std::string& ownAdministrator) {
  if (!present) return false;
  for (const AccessEntry& entry : entries) {
    // Deny entries and entries granting nothing cannot widen access, so they never make the list
    // loose.
    if (!entry.allows || entry.mask == 0) continue;
    if (entry.sid == kSystemSid || entry.sid == kAdministratorsSid) continue;
    if (!ownAdministrator.empty() && entry.sid == ownAdministrator) continue;
    return false;
  }
  return true;
}

void NarrowFileAccess(const char* path) {
  if (ReadFileAccess(path) != FileAccess::kLoose) return;
  if (ProtectFile(path)) {
    LogEvent("Access to %s narrowed to SYSTEM and Administrators.", path);
  } else {
    LogEvent("Access to %s could not be narrowed to SYSTEM and Administrators.", path);
  }
}
