/*
 * Checks which access lists count as protected and how the start-up narrowing treats each data
 * file. The parameterized AccessList suite passes IsProtectedAccessList three things: whether a
 * list exists, its entries, and the account the program runs as. Per the cases, only allowing
 * entries for SYSTEM, Administrators, or the passed running account keep a list protected.
 * DataFileAccessTest gives each test the data files and a log capture. The tests check that
 * NarrowDataFileAccess changes a loose file once, logs one line for it, keeps its bytes, and
 * leaves protected or missing files alone.
 */
#include "file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data_files.h"
#include "log_file.h"
#include "settings.h"
#include "test_support.h"
#include "text_file.h"

namespace {

const char kSystem[] = "S-1-5-18";
const char kAdministrators[] = "S-1-5-32-544";
const char kUsers[] = "S-1-5-32-545";
const char kEveryone[] = "S-1-1-0";
constexpr uint32_t kFullControl = 0x1F01FF;
constexpr uint32_t kReadOnly = 0x120089;

const char kOwnAdministrator[] = "S-1-5-21-1-2-3-1001";
const char kAnotherUser[] = "S-1-5-21-1-2-3-1002";

// One table row: whether the file has a list at all, its entries, the running account or empty,
// and the expected verdict; an entry's third value false marks a denying entry, as the
// EveryoneDenied case shows.
struct ListCase {
  const char* name;
  bool present;
  std::vector<AccessEntry> entries;
  const char* ownAdministrator;
  bool isProtected;
};

// A denying entry widens nothing, so it leaves the list protected; an existing but empty list
// counts as protected while no list counts as loose; the running account's own entry counts only
// when that account is passed in.
const ListCase kListCases[] = {
    {"SystemAndAdministrators", true,
     {{kSystem, kFullControl, true}, {kAdministrators, kFullControl, true}}, "", true},
    {"AdministratorsAlone", true, {{kAdministrators, kFullControl, true}}, "", true},
    {"UsersMayRead", true,
     {{kSystem, kFullControl, true}, {kAdministrators, kFullControl, true},
      {kUsers, kReadOnly, true}},
     "", false},
    {"EveryoneMayRead", true, {{kAdministrators, kFullControl, true}, {kEveryone, kReadOnly, true}},
     kOwnAdministrator, false},
    {"EveryoneDeniedIsStillProtected", true,
     {{kEveryone, kFullControl, false}, {kAdministrators, kFullControl, true}}, "", true},
    {"TheAdministratorThisProgramRunsAs", true,
     {{kSystem, kFullControl, true}, {kOwnAdministrator, kFullControl, true}}, kOwnAdministrator,
     true},
    {"AnotherUserAccount", true,
     {{kSystem, kFullControl, true}, {kAnotherUser, kReadOnly, true}}, kOwnAdministrator, false},
    {"AUserAccountWhenNotRunAsAnAdministrator", true, {{kOwnAdministrator, kFullControl, true}},
     "", false},
    {"NoListAtAllLetsEveryoneIn", false, {}, "", false},
    {"EmptyListLetsNobodyIn", true, {}, "", true},
    {"UnknownKindOfEntry", true, {{"", 0xFFFFFFFFu, true}}, kOwnAdministrator, false},
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class AccessList : public ::testing::TestWithParam<ListCase> {};

TEST_P(AccessList, IsProtectedOnlyForSystemAndAdministrators) {
  const ListCase& c = GetParam();
  EXPECT_EQ(c.isProtected, IsProtectedAccessList(c.present, c.entries, c.ownAdministrator));
}

INSTANTIATE_TEST_SUITE_P(Cases, AccessList, ::testing::ValuesIn(kListCases), CaseName());

class DataFileAccessTest : public ::testing::Test {
 protected:
  DataFilesInTemp files_;
  // Gathers the log messages written during the test so whole lines can be compared.
  LogCapture log_;
};

// Comparing whole lines also checks that the message names the narrowed file's path.
std::string NarrowedLine(const std::string& path) {
  return "Access to " + path + " narrowed to SYSTEM and Administrators.";
}

// A file made by someone else (an editor, an older version, a copy by hand)
// has the folder's list; the start narrows it once and says so.
TEST_F(DataFileAccessTest, LooseFileIsNarrowedOnceAndLogged) {
  WriteLooseFileBytes(iniFilePath, "[Auth]\r\nPort=45678\r\n");
  // Written with the folder's list, so the file must start loose; otherwise the test would prove
  // nothing.
  ASSERT_EQ(FileAccess::kLoose, ReadFileAccess(iniFilePath));
  NarrowDataFileAccess();
  EXPECT_EQ(FileAccess::kProtected, ReadFileAccess(iniFilePath));
  // The second pass finds the file already protected, so the log must still hold exactly one line.
  NarrowDataFileAccess();
  EXPECT_EQ(std::vector<std::string>{NarrowedLine(iniFilePath)}, log_.Messages());
  // Narrowing touches only the list, never the content.
  EXPECT_EQ("[Auth]\r\nPort=45678\r\n", ReadFileBytes(iniFilePath));
}

TEST_F(DataFileAccessTest, FilesTheProgramMakesAreProtectedFromTheStart) {
  SaveSettings();
  std::string written = files_.dir().File("written.tmp");
  FILE* file = OpenPrivateFile(written.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  fclose(file);
  // The log's lock file sits beside the log, named by appending ".lock" to its path.
  std::string lockPath = std::string(logFilePath) + ".lock";
  for (const std::string& path : {std::string(iniFilePath), std::string(logFilePath), lockPath,
                                  written}) {
    EXPECT_EQ(FileAccess::kProtected, ReadFileAccess(path.c_str())) << path;
  }
  // Every file here was made protected, so no pass may report narrowing one.
  NarrowDataFileAccess();
  for (const std::string& message : log_.Messages())
    EXPECT_EQ(std::string::npos, message.find("narrowed")) << message;
}

// The record of the rules Strict disabled decides which rules come back on:
// it gets the list like every other data file.
TEST_F(DataFileAccessTest, LooseStrictRecordIsNarrowed) {
  WriteLooseFileBytes(strictRecordPath, "RemoteDesktop-UserMode-In-TCP\r\n");
  NarrowDataFileAccess();
  std::vector<std::string> lines = log_.Messages();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), NarrowedLine(strictRecordPath)));
  EXPECT_EQ("RemoteDesktop-UserMode-In-TCP\r\n", ReadFileBytes(strictRecordPath));
}

TEST_F(DataFileAccessTest, MissingFilesAreLeftAlone) {
  EXPECT_EQ(FileAccess::kMissing, ReadFileAccess(whitelistFilePath));
  // A missing file must neither be created nor logged.
  NarrowDataFileAccess();
  EXPECT_TRUE(log_.Messages().empty());
  EXPECT_FALSE(FileExists(whitelistFilePath));
}

}  // namespace
