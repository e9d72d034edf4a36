#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "file_access.h"
#include "protected_attributes_win32.h"

namespace {

// D:P  a protected list, nothing inherited from the folder;
// (A;;FA;;;SY)(A;;FA;;;BA)  full control for SYSTEM and Administrators.
const char kProtectedSddl[] = "D:P(A;;FA;;;SY)(A;;FA;;;BA)";

// Built once and kept for the life of the process.
PSECURITY_DESCRIPTOR ProtectedDescriptor() {
  static PSECURITY_DESCRIPTOR descriptor = [] {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kProtectedSddl, SDDL_REVISION_1,
                                                              &made, nullptr)) {
      return PSECURITY_DESCRIPTOR{nullptr};
    }
    return made;
  }();
  return descriptor;
}

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return std::string();
  std::string kept(text);
  LocalFree(text);
  return kept;
}

// The allow and deny entries of a list; other kinds (audit, object entries)
// count as allowing someone unknown.
std::vector<AccessEntry> EntriesOf(PACL acl) {
  std::vector<AccessEntry> entries;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      entries.push_back({SidText(&allowed->SidStart), allowed->Mask, true});
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      auto* denied = static_cast<ACCESS_DENIED_ACE*>(ace);
      entries.push_back({SidText(&denied->SidStart), denied->Mask, false});
    } else {
      entries.push_back({std::string(), 0xFFFFFFFFu, true});
    }
  }
  return entries;
}

}  // namespace

SECURITY_ATTRIBUTES* ProtectedFileAttributes() {
  static SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
  attributes.lpSecurityDescriptor = ProtectedDescriptor();
  return attributes.lpSecurityDescriptor != nullptr ? &attributes : nullptr;
}

FileAccess ReadFileAccess(const char* path) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return FileAccess::kMissing;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &dacl, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) return FileAccess::kUnknown;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  bool present = dacl != nullptr;
  bool blocked = (control & SE_DACL_PROTECTED) != 0;
  bool ok = IsProtectedAccessList(present, blocked, EntriesOf(dacl));
  LocalFree(descriptor);
  return ok ? FileAccess::kProtected : FileAccess::kLoose;
}

bool ProtectFile(const char* path) {
  PSECURITY_DESCRIPTOR descriptor = ProtectedDescriptor();
  if (descriptor == nullptr) return false;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return false;
  DWORD result = SetNamedSecurityInfoA(
      const_cast<char*>(path), SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
      nullptr);
  return result == ERROR_SUCCESS;
}
