#include "text_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform_facts.h"
#include "test_support.h"

namespace {

class PrivateFile : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  std::string path = dir.File("Daderi.log");

  void Write(const char* mode, const char* text) {
    FILE* file = OpenPrivateFile(path.c_str(), mode);
    ASSERT_NE(nullptr, file) << mode;
    EXPECT_TRUE(WriteTextModeString(file, text));
    EXPECT_EQ(0, fclose(file));
  }
};

TEST_F(PrivateFile, OpensAsFopenDoesInBinaryMode) {
  Write("wb", "one\n");
  Write("ab", "two\n");
  EXPECT_EQ("one\r\ntwo\r\n", ReadFileBytes(path));
  FILE* file = OpenPrivateFile(path.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  char read[16] = "";
  EXPECT_EQ(10u, fread(read, 1, sizeof read, file));
  fclose(file);
  Write("wb", "x");
  EXPECT_EQ("x", ReadFileBytes(path));
}

// Appends through two handles at once, as the two threads of the program
// log, both land at the end.
TEST_F(PrivateFile, AppendsThroughTwoHandlesBothLandAtTheEnd) {
  Write("wb", "first\n");
  FILE* one = OpenPrivateFile(path.c_str(), "ab");
  FILE* two = OpenPrivateFile(path.c_str(), "ab");
  ASSERT_NE(nullptr, one);
  ASSERT_NE(nullptr, two);
  WriteTextModeString(one, "one\n");
  fflush(one);
  WriteTextModeString(two, "two\n");
  fflush(two);
  fclose(one);
  fclose(two);
  EXPECT_EQ("first\r\none\r\ntwo\r\n", ReadFileBytes(path));
}

// A firewall tool started by the other thread at that moment would hold the
// file open: the whitelist's rename over it could fail.
TEST_F(PrivateFile, NoChildProcessInheritsIt) {
  Write("wb", "");
  for (const char* mode : {"rb", "wb", "ab"}) {
    FILE* file = OpenPrivateFile(path.c_str(), mode);
    ASSERT_NE(nullptr, file) << mode;
    EXPECT_FALSE(ChildrenInherit(file)) << mode;
    fclose(file);
  }
}

TEST_F(PrivateFile, FailureLeavesThePlatformsErrorNumber) {
  EXPECT_EQ(nullptr, OpenPrivateFile(dir.File("missing.txt").c_str(), "rb"));
  EXPECT_EQ(ErrorOpeningAMissingFile(), LastFileError());
  EXPECT_EQ(nullptr, OpenPrivateFile(dir.path().c_str(), "wb"));
  EXPECT_EQ(ErrorOpeningADirectoryToWrite(), LastFileError());
}

}  // namespace
