#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_runner.h"
#include "spawn_descriptors_posix.h"
#include "test_support.h"

extern char** environ;

namespace {

// A descriptor the program opened without close-on-exec (as a socket could
// be) sits at this number while a test runs.
class InheritableDescriptor : public ::testing::Test {
 protected:
  static constexpr int kNumber = 77;
  void SetUp() override {
    int opened = open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(kNumber, dup2(opened, kNumber));
    close(opened);
  }
  void TearDown() override { close(kNumber); }
};

const char kNoDescriptor77[] = "test ! -e /proc/$$/fd/77";

TEST_F(InheritableDescriptor, NeverReachesTheFirewallTools) {
  DataFilesInTemp files;
  LogCapture log;
  EXPECT_EQ(0, RunCommand((std::string("/bin/sh -c \"") + kNoDescriptor77 + "\"").c_str()));
}

// Where the C library has no closefrom action, the close actions for each
// descriptor open at the start leave the child the same three.
TEST_F(InheritableDescriptor, ClosedAlsoWithoutClosefrom) {
  posix_spawn_file_actions_t actions;
  ASSERT_EQ(0, posix_spawn_file_actions_init(&actions));
  ASSERT_EQ(0, AddClosingOfOpenDescriptors(&actions, 3));
  const char* argv[] = {"/bin/sh", "-c", kNoDescriptor77, nullptr};
  pid_t child = -1;
  int error = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(0, error);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "descriptor 77 reached the child";
}

}  // namespace
