#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "command_runner.h"
#include "test_support.h"

namespace {

// A descriptor the program opened without close-on-exec (as a socket could
// be) must not reach the firewall tools.
TEST(CommandRunnerPosix, ChildInheritsNoDescriptorOfTheProgram) {
  DataFilesInTemp files;
  LogCapture log;
  const int kInheritable = 77;
  int opened = open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  ASSERT_EQ(kInheritable, dup2(opened, kInheritable));
  close(opened);

  int result = RunCommand("/bin/sh -c \"test ! -e /proc/$$/fd/77\"");
  close(kInheritable);
  EXPECT_EQ(0, result);
}

}  // namespace
