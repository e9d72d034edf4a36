/*
 * Reads a folder's access list through the Windows security API and turns each entry into a
 * FolderAce holding SID text, access mask and kind, so callers can judge who may change the folder
 * without walking raw ACL structures.
 */
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "folder_protection.h"

namespace {

// Gives an empty string when the SID cannot be converted; otherwise copies the text and frees the
// buffer the system allocated.
std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "";
  std::string result = text;
  LocalFree(text);
  return result;
}

// The allow and deny entries of the common layout carry their SID right
// after the mask; any other kind is recorded without one.
FolderAce ToFolderAce(const ACE_HEADER* header) {
  FolderAce ace{"", 0, AceKind::kOther};
  if (header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
      header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
    auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    ace = {SidText(const_cast<DWORD*>(&allowed->SidStart)), allowed->Mask, AceKind::kAllow};
  } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
    auto* denied = reinterpret_cast<const ACCESS_DENIED_ACE*>(header);
    ace = {SidText(const_cast<DWORD*>(&denied->SidStart)), denied->Mask, AceKind::kDeny};
  }
  return ace;
}

}  // namespace

bool ReadFolderAccess(const char* folder, FolderAccess* access, unsigned long* error) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD status = GetNamedSecurityInfoA(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &dacl, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) {
    *error = status;
    return false;
  }
  // A null DACL, which Windows treats as granting everyone access, is flagged apart from an empty
  // list, which grants none.
  access->nullList = dacl == nullptr;
  access->aces.clear();
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    // An entry GetAce cannot return is skipped rather than failing the whole read.
    if (GetAce(dacl, i, &entry))
      access->aces.push_back(ToFolderAce(static_cast<ACE_HEADER*>(entry)));
  }
  LocalFree(descriptor);
  return true;
}

