/*
 * Checks the keys file at keysFilePath in a temporary data directory, with log lines captured.
 * LoadKeysFile fills a KeyRing and a FileStamp, skips and logs bad lines, and refuses an oversized
 * file. AppendKeyLine and RevokeKeyInFile change the file in place and keep its other lines. The
 * stamp from KeysFileStamp shows whether the file changed between loads.
 */
#include "keys_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_files.h"
#include "file_access.h"
#include "test_support.h"

namespace {

// Well-formed key lines as these tests write them: a name, a space and 64 characters.
const std::string kAlice = "alice " + std::string(64, 'a');
const std::string kBob = "bob " + std::string(64, 'b');

class KeysStoreTest : public ::testing::Test {
 protected:
  DataFilesInTemp files_;
  LogCapture log_;
};

TEST_F(KeysStoreTest, NoFileIsNoKeys) {
  KeyRing ring;
  // A ring that already holds a key, and a stamp marked as existing, show that a missing file
  // clears both rather than leaving them as they were.
  ReadKeysText(kAlice + "\n", &ring, nullptr);
  FileStamp stamp;
  stamp.exists = true;
  EXPECT_TRUE(LoadKeysFile(&ring, &stamp));
  EXPECT_EQ(0u, ring.Count());
  EXPECT_FALSE(stamp.exists);
  EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(KeysStoreTest, EachSkippedLineIsLogged) {
  WriteFileBytes(keysFilePath, "# team\r\n" + kAlice + " ttl=5\r\n" + kBob + "\r\nBob zz\r\n");
  KeyRing ring;
  FileStamp stamp;
  ASSERT_TRUE(LoadKeysFile(&ring, &stamp));
  EXPECT_EQ(1u, ring.Count());
  EXPECT_NE(nullptr, ring.Find("bob"));
  EXPECT_EQ((std::vector<std::string>{"Keys file line 2 ignored: bad ttl",
                                      "Keys file line 4 ignored: bad name"}),
            log_.Messages());
  // After a load, the stamp matches the file as it now stands.
  EXPECT_EQ(KeysFileStamp(), stamp);
}

// A file that cannot be taken in leaves the keys in force as they were.
TEST_F(KeysStoreTest, ATooLargeFileKeepsTheKeysInForce) {
  KeyRing ring;
  ReadKeysText(kAlice + "\n", &ring, nullptr);
  // The '#' filler alone reaches kMostKeysFileBytes, so with the bob line the file is over the
  // limit.
  WriteFileBytes(keysFilePath, kBob + "\n" + std::string(kMostKeysFileBytes, '#'));
  FileStamp stamp;
  EXPECT_FALSE(LoadKeysFile(&ring, &stamp));
  EXPECT_NE(nullptr, ring.Find("alice"));
  EXPECT_EQ(nullptr, ring.Find("bob"));
  EXPECT_EQ(std::vector<std::string>{"Keys file not read: larger than 8388608 bytes."},
            log_.Messages());
}

TEST_F(KeysStoreTest, AppendingMakesAProtectedFileAndChangesTheStamp) {
  FileStamp before = KeysFileStamp();
  unsigned long error = 0;
  // A line ending of "\n" is stored as CR LF, and the file is created with protected access.
  ASSERT_TRUE(AppendKeyLine(kAlice + "\n", &error));
  EXPECT_EQ(kAlice + "\r\n", ReadFileBytes(keysFilePath));
  EXPECT_EQ(FileAccess::kProtected, ReadFileAccess(keysFilePath));
  FileStamp after = KeysFileStamp();
  EXPECT_TRUE(after.exists);
  EXPECT_NE(before, after);
  ASSERT_TRUE(AppendKeyLine(kBob + "\n", &error));
  EXPECT_NE(after, KeysFileStamp());
  KeyRing ring;
  FileStamp stamp;
  ASSERT_TRUE(LoadKeysFile(&ring, &stamp));
  EXPECT_EQ(2u, ring.Count());
}

// Whatever the file held stays line for line, each line with one CR LF.
TEST_F(KeysStoreTest, AppendingKeepsEveryLine) {
  // The last line has no line ending, and the byte \x01 must survive unchanged.
  WriteFileBytes(keysFilePath, "# team\r\n\r\n  odd line \x01\r\n" + kAlice);
  unsigned long error = 0;
  ASSERT_TRUE(AppendKeyLine(kBob + "\n", &error));
  EXPECT_EQ("# team\r\n\r\n  odd line \x01\r\n" + kAlice + "\r\n" + kBob + "\r\n",
            ReadFileBytes(keysFilePath));
}

TEST_F(KeysStoreTest, RevokingMarksTheKeyAndKeepsTheRest) {
  WriteFileBytes(keysFilePath, "# team\r\n" + kAlice + "\r\n" + kBob + "\r\n");
  // Revoking appends " disabled" to the key's line. A second revoke reports kAlreadyDisabled and
  // an unknown name reports kUnknown, and both return true without touching the file.
  KeyRevocation outcome = KeyRevocation::kUnknown;
  unsigned long error = 0;
  ASSERT_TRUE(RevokeKeyInFile("alice", &outcome, &error));
  EXPECT_EQ(KeyRevocation::kRevoked, outcome);
  EXPECT_EQ("# team\r\n" + kAlice + " disabled\r\n" + kBob + "\r\n", ReadFileBytes(keysFilePath));
  ASSERT_TRUE(RevokeKeyInFile("alice", &outcome, &error));
  EXPECT_EQ(KeyRevocation::kAlreadyDisabled, outcome);
  ASSERT_TRUE(RevokeKeyInFile("carol", &outcome, &error));
  EXPECT_EQ(KeyRevocation::kUnknown, outcome);
  EXPECT_EQ("# team\r\n" + kAlice + " disabled\r\n" + kBob + "\r\n", ReadFileBytes(keysFilePath));
}

TEST_F(KeysStoreTest, RevokingWithoutAFileNamesNoKey) {
  // Starts from kRevoked so the test shows that the call overwrites the outcome.
  KeyRevocation outcome = KeyRevocation::kRevoked;
  unsigned long error = 0;
  ASSERT_TRUE(RevokeKeyInFile("alice", &outcome, &error));
  EXPECT_EQ(KeyRevocation::kUnknown, outcome);
  EXPECT_FALSE(FileExists(keysFilePath));
}

}  // namespace
