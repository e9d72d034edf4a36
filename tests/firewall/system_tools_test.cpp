/*
 * Checks SystemToolPath, which looks at the program word of a command line and, for bare netsh or
 * powershell in any case, quoted or not, with or without .exe, returns the system copy's file name
 * or subpath; a path, a longer name, a tool named only as a later argument, another program or an
 * empty line all give null.
 */
#include "system_tools.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct ToolCase {
  const char* name;
  const char* commandLine;
  const char* expected;  // null: started as the command line says
};

class SystemToolPathTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(SystemToolPathTest, NamesTheSystemCopyOfTheFirewallTools) {
  const char* path = SystemToolPath(GetParam().commandLine);
  // ASSERT_NE stops the case before EXPECT_STREQ could be handed a null path.
  if (GetParam().expected == nullptr) {
    EXPECT_EQ(nullptr, path);
  } else {
    ASSERT_NE(nullptr, path);
    EXPECT_STREQ(GetParam().expected, path);
  }
}

const char kPowerShell[] = "WindowsPowerShell\\v1.0\\powershell.exe";

const ToolCase kToolCases[] = {
    {"Netsh", "netsh advfirewall reset", "netsh.exe"},
    {"NetshWithExtension", "netsh.exe advfirewall reset", "netsh.exe"},
    {"NetshInCapitals", "NETSH advfirewall reset", "netsh.exe"},
    {"QuotedNetsh", "\"netsh\" advfirewall reset", "netsh.exe"},
    {"NetshAlone", "netsh", "netsh.exe"},
    {"PowerShell", "powershell.exe -NoProfile -Command \"x\"", kPowerShell},
    {"PowerShellWithoutExtension", "PowerShell -NoProfile", kPowerShell},
    {"FullPathIsLeftAlone", "C:\\Windows\\System32\\netsh.exe advfirewall reset", nullptr},
    {"RelativePathIsLeftAlone", ".\\netsh advfirewall reset", nullptr},
    {"LongerNameIsLeftAlone", "netshell advfirewall", nullptr},
    {"ToolAsArgumentIsLeftAlone", "cmd /c netsh advfirewall reset", nullptr},
    {"OtherProgram", "notepad.exe", nullptr},
    {"Empty", "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, SystemToolPathTest, ::testing::ValuesIn(kToolCases), CaseName());

}  // namespace
