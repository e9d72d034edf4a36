#include "folder_protection.h"

namespace {

// File access rights as the folder's access list carries them.
constexpr uint32_t kChangeRights = 0x00000002u     // FILE_WRITE_DATA / FILE_ADD_FILE
                                   | 0x00000004u   // FILE_APPEND_DATA / FILE_ADD_SUBDIRECTORY
                                   | 0x00000040u   // FILE_DELETE_CHILD
                                   | 0x00040000u   // WRITE_DAC
                                   | 0x00080000u   // WRITE_OWNER
                                   | 0x40000000u   // GENERIC_WRITE
                                   | 0x10000000u;  // GENERIC_ALL

const char* const kTrustedSids[] = {
    "S-1-5-18",                                                        // SYSTEM
    "S-1-5-32-544",                                                    // Administrators
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
    "S-1-3-0",  // CREATOR OWNER: stands for whoever creates an entry inside
};

bool Trusted(const std::string& sid, const std::string& installingAdministrator) {
  if (!installingAdministrator.empty() && sid == installingAdministrator) return true;
  for (const char* trusted : kTrustedSids) {
    if (sid == trusted) return true;
  }
  return false;
}

}  // namespace

// Deny entries are not weighed against allow entries: an allow entry for a
// group can reach a user that no deny entry names, so any such grant counts.
bool NonAdministratorsCanChange(const FolderAccess& access,
                                const std::string& installingAdministrator) {
  if (access.nullList) return true;
  for (const FolderAce& ace : access.aces) {
    if (ace.kind != AceKind::kAllow || (ace.mask & kChangeRights) == 0) continue;
    if (!Trusted(ace.sid, installingAdministrator)) return true;
  }
  return false;
}
