/*
 * Checks ImportConfig against the ini path held in a temporary data directory. It copies a source
 * file byte for byte when no ini exists, and leaves an existing ini alone while still returning
 * true. It returns false with an error line when the source cannot be read, and each case also
 * checks the exact lines logged.
 */
#include "config_import.h"

#include <gtest/gtest.h>

#include <string>

#include "data_files.h"
#include "test_support.h"

namespace {

class ImportConfigTest : public ::testing::Test {
 protected:
  DataFilesInTemp files;
  ScopedTempDir elsewhere;
  LogCapture log;
};

TEST_F(ImportConfigTest, CopiesTheFileWhenThereIsNoIniYet) {
  std::string source = elsewhere.File("fleet.ini");
  WriteFileBytes(source, "[Auth]\r\nPort=40001\r\n");
  EXPECT_TRUE(ImportConfig(source.c_str()));
  EXPECT_EQ("[Auth]\r\nPort=40001\r\n", ReadFileBytes(iniFilePath));
  EXPECT_EQ(std::vector<std::string>{"Config imported from " + source}, log.Messages());
}

TEST_F(ImportConfigTest, NeverReplacesAnExistingIni) {
  std::string source = elsewhere.File("fleet.ini");
  WriteFileBytes(source, "[Auth]\r\nPort=40001\r\n");
  WriteFileBytes(iniFilePath, "[Auth]\r\nPort=40002\r\n");
  // Returning true here shows that keeping the existing ini counts as success, not as a failure.
  EXPECT_TRUE(ImportConfig(source.c_str()));
  EXPECT_EQ("[Auth]\r\nPort=40002\r\n", ReadFileBytes(iniFilePath));
  EXPECT_EQ(std::vector<std::string>{"Config file kept, not replaced by " + source + ": " +
                                     iniFilePath},
            log.Messages());
}

TEST_F(ImportConfigTest, AMissingSourceFailsAndLeavesNoIni) {
  std::string source = elsewhere.File("absent.ini");
  EXPECT_FALSE(ImportConfig(source.c_str()));
  EXPECT_FALSE(FileExists(iniFilePath));
  ASSERT_EQ(1u, log.Messages().size());
  // Only the prefix is fixed and the error code after "error=" can vary, so find must return
  // position 0.
  EXPECT_EQ(0u, log.Messages()[0].find("Config could not be imported from " + source + ", error="));
  EXPECT_FALSE(ImportConfig(""));
}

}  // namespace
