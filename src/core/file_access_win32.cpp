#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <cstdio>

#include "file_access.h"
#include "owned_handle.h"
#include "data_file_win32.h"
#include "text_file.h"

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

HANDLE OpenDataFile(const char* path, DWORD access, DWORD disposition) {
  // Not inheritable; without a descriptor the file gets the folder's list,
  // and the next start narrows it.
  static SECURITY_ATTRIBUTES attributes = {sizeof attributes, ProtectedDescriptor(), FALSE};
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string RunningAdministratorSid() {
  BYTE adminsBuffer[SECURITY_MAX_SID_SIZE];
  DWORD adminsSize = sizeof adminsBuffer;
  BOOL member = FALSE;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsBuffer, &adminsSize) ||
      !CheckTokenMembership(nullptr, adminsBuffer, &member) || !member) {
    return "";
  }
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  OwnedHandle owned(token);
  alignas(TOKEN_USER) BYTE userBuffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD needed = 0;
  if (!GetTokenInformation(token, TokenUser, userBuffer, sizeof userBuffer, &needed)) return "";
  return SidText(reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid);
}

FileAccess ReadFileAccess(const char* path) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return FileAccess::kMissing;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &dacl, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) return FileAccess::kUnknown;
  static const std::string ownAdministrator = RunningAdministratorSid();
  bool ok = IsProtectedAccessList(dacl != nullptr, EntriesOf(dacl), ownAdministrator);
  LocalFree(descriptor);
  return ok ? FileAccess::kProtected : FileAccess::kLoose;
}

namespace {

bool SetProtectedList(const char* path) {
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

// For a file system that keeps no list of its own for a file and makes one up
// from what it does keep (as some do for files shared with another system):
// a copy made with the protected list takes the file's place in one step.
bool ReplaceWithProtectedCopy(const char* path) {
  std::string bytes;
  unsigned long error = 0;
  if (!ReadPrivateFile(path, SIZE_MAX, &bytes, &error)) return false;
  char copy[MAX_PATH + 16];
  if (snprintf(copy, sizeof copy, "%s.narrow", path) >= static_cast<int>(sizeof copy)) return false;
  FILE* file = OpenPrivateFile(copy, "wb");
  if (file == nullptr) return false;
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                 fflush(file) == 0 && FlushFileToDisk(file);
  written = fclose(file) == 0 && written;
  if (written && ReplaceFileAtomically(copy, path)) return true;
  DeleteFileA(copy);
  return false;
}

}  // namespace

bool ProtectFile(const char* path) {
  if (SetProtectedList(path) && ReadFileAccess(path) == FileAccess::kProtected) return true;
  return ReplaceWithProtectedCopy(path) && ReadFileAccess(path) == FileAccess::kProtected;
}
