/*
 * Checks that ResolveDataFilesFrom derives every data file path from the directory of the given
 * executable path. A name with no directory part, or an empty one, falls back to ".\\". A
 * directory too long for the path buffers is cut short rather than written past them.
 */
#include "data_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace {

// One parameter row: the executable is the input, and directory is the prefix every resolved path
// must start with.
struct PathCase {
  const char* name;
  const char* executable;
  const char* directory;
};

class ResolveDataFilesTest : public ::testing::TestWithParam<PathCase> {
 protected:
  DataFilesInTemp restore;  // puts the real paths back afterwards
};

TEST_P(ResolveDataFilesTest, PutsTheFilesBesideTheExecutable) {
  ResolveDataFilesFrom(GetParam().executable);
  std::string dir = GetParam().directory;
  EXPECT_EQ(dir + "Daderi.ini", iniFilePath);
  EXPECT_EQ(dir + "Daderi.log", logFilePath);
  EXPECT_EQ(dir + "Daderi_whitelist.txt", whitelistFilePath);
  EXPECT_EQ(dir + "Daderi_replay.txt", replayFilePath);
  EXPECT_EQ(dir + "Daderi_strict_saved.txt", strictRecordPath);
  EXPECT_EQ(dir + "Daderi_trial.txt", trialRecordPath);
  EXPECT_EQ(dir + "Daderi_keys.txt", keysFilePath);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveDataFilesTest,
                         ::testing::Values(PathCase{"nested", "D:\\Tools\\Knock\\prog.exe", "D:\\Tools\\Knock\\"},
                                           PathCase{"bare_name", "prog.exe", ".\\"},
                                           PathCase{"empty", "", ".\\"},
                                           PathCase{"drive_root", "C:\\a.exe", "C:\\"}),
                         CaseName());

TEST(ResolveDataFiles, OverlongDirectoryIsCutNeverOverflowed) {
  DataFilesInTemp restore;
  std::string longPath = "C:\\" + std::string(250, 'd') + "\\prog.exe";
  ResolveDataFilesFrom(longPath.c_str());
  // The directory part, "C:\" plus 250 characters plus "\", is 254 long, so only five characters
  // of Daderi_whitelist.txt fit and the path stops at 259.
  EXPECT_EQ(259u, strlen(whitelistFilePath));
  EXPECT_EQ(0, strncmp(whitelistFilePath, longPath.c_str(), 254));
}

}  // namespace
