#include "settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "compat.h"
#include "test_support.h"

namespace {

struct PathCase {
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
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveDataFilesTest,
                         ::testing::Values(PathCase{"D:\\Tools\\Knock\\prog.exe", "D:\\Tools\\Knock\\"},
                                           PathCase{"prog.exe", ".\\"},
                                           PathCase{"", ".\\"},
                                           PathCase{"C:\\a.exe", "C:\\"}));

TEST(ResolveDataFiles, OverlongDirectoryIsCutNeverOverflowed) {
  DataFilesInTemp restore;
  std::string longPath = "C:\\" + std::string(250, 'd') + "\\prog.exe";
  ResolveDataFilesFrom(longPath.c_str());
  EXPECT_EQ(259u, strlen(whitelistFilePath));
  EXPECT_EQ(0, strncmp(whitelistFilePath, longPath.c_str(), 254));
}

TEST(ResetSettings, PutsEveryDefaultInPlace) {
  DataFilesInTemp files;
  SettingsRecord s = SnapshotSettings();
  s.Port = 1;
  s.TTL = 2;
  strcpy(s.Password, "x");
  CommitSettings(s);
  ResetSettings();
  s = SnapshotSettings();
  EXPECT_EQ(45678, s.Port);
  EXPECT_STREQ("BilOksjSgvAfxnTmlifqEkmwXugfvokMqed_2564_23_87", s.Password);
  EXPECT_STREQ("ZysnSyrYeptt_RmrGzxeJibTmkwSrbjvaAqkeceCmifazDmfi_6573_65_76", s.ClosePassword);
  EXPECT_EQ(1800, s.TTL);
  EXPECT_EQ(10, s.MaxFailPerMinute);
  EXPECT_EQ(300, s.FailBlockSeconds);
  EXPECT_EQ(1, s.AllowICMPv4);
  EXPECT_EQ(1, s.SetDefaultBlockPolicy);
  EXPECT_EQ(0, s.StrictDisableOldInboundRules);
}

// The UI thread rewrites Settings (Save Config) while the worker reads it: a
// reader must see either the old record or the new one, never a mixture.
TEST(SettingsSharing, ReaderNeverSeesATornRecord) {
  DataFilesInTemp files;
  SettingsRecord a = SnapshotSettings();
  SettingsRecord b = a;
  a.Port = 1111;
  a.TTL = 1111;
  memset(a.Password, 'a', 255);
  a.Password[255] = '\0';
  b.Port = 2222;
  b.TTL = 2222;
  CopyText(b.Password, sizeof b.Password, "b-short-password");
  CommitSettings(a);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    while (!done) {
      SettingsRecord seen = SnapshotSettings();
      bool isA = seen.Port == 1111 && seen.TTL == 1111 && strcmp(seen.Password, a.Password) == 0;
      bool isB = seen.Port == 2222 && seen.TTL == 2222 && strcmp(seen.Password, b.Password) == 0;
      if (!isA && !isB) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 20000; ++i) CommitSettings(i % 2 ? a : b);
  // Let the reader overlap at least a few writes before it stops (bounded).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (reads < 100 && std::chrono::steady_clock::now() < deadline) {
    CommitSettings(a);
    CommitSettings(b);
  }
  done = true;
  reader.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_GE(reads.load(), 100);
}

}  // namespace
