/*
 * Table-driven tests of NonAdministratorsCanChange, which judges a folder's access list against
 * the SID of the installing user. Most cases add one entry to a Program Files–like list that is
 * judged unchangeable. Each case shows which rights, kinds of entry, and holders make the folder
 * count as changeable. The first field of FolderAccess, when true with no entries ("null_list"),
 * counts as changeable; false with no entries does not.
 */
#include "folder_protection.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

const char kSystem[] = "S-1-5-18";
const char kAdministrators[] = "S-1-5-32-544";
const char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const char kCreatorOwner[] = "S-1-3-0";
const char kUsers[] = "S-1-5-32-545";
const char kAuthenticatedUsers[] = "S-1-5-11";
const char kEveryone[] = "S-1-1-0";
const char kAppPackages[] = "S-1-15-2-1";
// The installing user and another user share every part but the last.
const char kInstaller[] = "S-1-5-21-1111-2222-3333-1001";
const char kOtherUser[] = "S-1-5-21-1111-2222-3333-1002";

// File rights as they appear in folder access lists.
constexpr uint32_t kFullControl = 0x001f01ff;
constexpr uint32_t kReadExecute = 0x001200a9;
constexpr uint32_t kModify = 0x001301bf;
constexpr uint32_t kWriteData = 0x00000002;
constexpr uint32_t kAppendData = 0x00000004;
constexpr uint32_t kDeleteChild = 0x00000040;
constexpr uint32_t kWriteAttributes = 0x00000100;
constexpr uint32_t kDelete = 0x00010000;
constexpr uint32_t kWriteDac = 0x00040000;
constexpr uint32_t kWriteOwner = 0x00080000;
constexpr uint32_t kGenericWrite = 0x40000000;
constexpr uint32_t kGenericAll = 0x10000000;

// Allow and Deny build one entry for a SID with the given rights.
FolderAce Allow(const char* sid, uint32_t mask) { return {sid, mask, AceKind::kAllow}; }
FolderAce Deny(const char* sid, uint32_t mask) { return {sid, mask, AceKind::kDeny}; }

// What Program Files carries: administrators and the system change it,
// everybody else reads.
FolderAccess ProgramFiles() {
  // The expected judgement for this list is "not changeable": only the first three holders get
  // full control.
  return {false,
          {Allow(kTrustedInstaller, kFullControl), Allow(kSystem, kFullControl),
           Allow(kAdministrators, kFullControl), Allow(kUsers, kReadExecute),
           Allow(kCreatorOwner, kGenericAll), Allow(kAppPackages, kReadExecute)}};
}

// The one entry is appended after the usual ones, so each case differs from ProgramFiles() by that
// entry alone.
FolderAccess ProgramFilesAnd(FolderAce extra) {
  FolderAccess access = ProgramFiles();
  access.aces.push_back(extra);
  return access;
}

// name becomes the test's name through CaseName(); installer is the SID whose own grants do not
// count.
struct FolderCase {
  const char* name;
  FolderAccess access;
  std::string installer;
  bool changeable;
};

class FolderProtectionTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderProtectionTest, JudgesWhoMayChangeTheFolder) {
  const FolderCase& c = GetParam();
  // The result must equal the table's changeable flag.
  EXPECT_EQ(c.changeable, NonAdministratorsCanChange(c.access, c.installer));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FolderProtectionTest,
    ::testing::Values(
        FolderCase{"program_files", ProgramFiles(), kInstaller, false},
        FolderCase{"null_list", {true, {}}, kInstaller, true},
        FolderCase{"empty_list", {false, {}}, kInstaller, false},
        FolderCase{"authenticated_users_modify",
                   ProgramFilesAnd(Allow(kAuthenticatedUsers, kModify)), kInstaller, true},
        FolderCase{"users_write_data", ProgramFilesAnd(Allow(kUsers, kWriteData)), kInstaller,
                   true},
        FolderCase{"users_append_data", ProgramFilesAnd(Allow(kUsers, kAppendData)), kInstaller,
                   true},
        FolderCase{"everyone_delete_child", ProgramFilesAnd(Allow(kEveryone, kDeleteChild)),
                   kInstaller, true},
        FolderCase{"users_write_dac", ProgramFilesAnd(Allow(kUsers, kWriteDac)), kInstaller, true},
        FolderCase{"users_write_owner", ProgramFilesAnd(Allow(kUsers, kWriteOwner)), kInstaller,
                   true},
        FolderCase{"users_generic_write", ProgramFilesAnd(Allow(kUsers, kGenericWrite)), kInstaller,
                   true},
        FolderCase{"users_generic_all", ProgramFilesAnd(Allow(kUsers, kGenericAll)), kInstaller,
                   true},
        FolderCase{"everyone_full_control", ProgramFilesAnd(Allow(kEveryone, kFullControl)),
                   kInstaller, true},
        // Neither renames nor replaces anything inside the folder.
        FolderCase{"users_write_attributes_and_delete",
                   ProgramFilesAnd(Allow(kUsers, kWriteAttributes | kDelete)), kInstaller, false},
        FolderCase{"users_denied_write", ProgramFilesAnd(Deny(kUsers, kModify)), kInstaller, false},
        // A member of Users may hold the grant through another group too.
        FolderCase{"users_denied_and_allowed_write",
                   {false, {Deny(kUsers, kWriteData), Allow(kUsers, kWriteData)}},
                   kInstaller,
                   true},
        FolderCase{"entry_of_another_kind",
                   ProgramFilesAnd(FolderAce{kUsers, kFullControl, AceKind::kOther}), kInstaller,
                   false},
        FolderCase{"entry_without_readable_sid", ProgramFilesAnd(Allow("", kWriteData)), "", true},
        FolderCase{"installing_administrator_full_control",
                   ProgramFilesAnd(Allow(kInstaller, kFullControl)), kInstaller, false},
        FolderCase{"another_user_full_control", ProgramFilesAnd(Allow(kOtherUser, kFullControl)),
                   kInstaller, true},
        FolderCase{"no_installing_administrator_known",
                   ProgramFilesAnd(Allow(kInstaller, kFullControl)), "", true},
        // A user's own folder: the owner, the system, everybody reading...
        FolderCase{"own_folder_others_read",
                   {false,
                    {Allow(kSystem, kFullControl), Allow(kInstaller, kFullControl),
                     Allow(kEveryone, kReadExecute)}},
                   kInstaller,
                   false},
        // ...or everybody writing.
        FolderCase{"own_folder_others_write",
                   {false,
                    {Allow(kSystem, kFullControl), Allow(kInstaller, kFullControl),
                     Allow(kEveryone, 0x001301ff)}},
                   kInstaller,
                   true}),
    CaseName());

}  // namespace
