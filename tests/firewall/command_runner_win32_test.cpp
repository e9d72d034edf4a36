/*
 * Runs command lines through RunCommand against a firewall standin and a log capture, and checks
 * three Windows-specific behaviours. The first is how an all-ones exit code is reported. The
 * second is that netsh and powershell are launched from the system directory whatever PATH and the
 * current directory hold. The third is that a launched child holds no handle of the parent's
 * besides its own. Each test gets, through the fixture's members, fresh data files in a temporary
 * directory, a standin that scripts and journals commands, and a capture of the log lines.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.h"
#include "firewall_standin_client.h"
#include "test_environment.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<std::string> Lines;

class CommandRunnerWin32Test : public ::testing::Test {
 protected:
  DataFilesInTemp files;
  FirewallStandin standin;
  LogCapture log;
};

// Returns an empty string when GetSystemDirectoryA fails, since it then returns 0. It also returns
// empty when the path does not fit MAX_PATH, since the function then returns the size needed,
// which is not below sizeof path.
std::string SystemDirectory() {
  char path[MAX_PATH];
  UINT length = GetSystemDirectoryA(path, sizeof path);
  return std::string(path, length < sizeof path ? length : 0);
}

// Compares case-insensitively under the invariant locale, since the path a launch reports may
// differ in letter case from GetSystemDirectoryA's. The -1 lengths make CompareStringA read each
// string up to its terminator.
bool SamePath(std::string a, std::string b) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
         CSTR_EQUAL;
}

TEST_F(CommandRunnerWin32Test, ExitCode4294967295ReadsAsMinusOne) {
  // 4294967295 is 2^32-1, every bit set, which as a signed 32-bit value is -1. The script gives no
  // output, so the log ends with the empty-output line.
  standin.Script("netsh advfirewall show all-ones", 4294967295u);
  EXPECT_EQ(-1, RunCommand("netsh advfirewall show all-ones"));
  EXPECT_EQ((Lines{"CMD: netsh advfirewall show all-ones", "CMD exit code: 4294967295",
                   "CMD returned non-zero, but stdout/stderr was empty."}),
            log.Messages());
}

// Copies of the tools in the current directory and first on PATH must never
// run in place of the system's own.
TEST_F(CommandRunnerWin32Test, FirewallToolsComeFromTheSystemDirectory) {
  const std::string system = SystemDirectory();
  ASSERT_FALSE(system.empty());
  ScopedTempDir planted;
  std::error_code error;
  // Both planted files are copies of the real netsh, one under powershell's name, so a launch that
  // picked either up would start a working program from the wrong place.
  fs::copy_file(system + "\\netsh.exe", planted.File("netsh.exe"), error);
  ASSERT_FALSE(error) << error.message();
  fs::copy_file(system + "\\netsh.exe", planted.File("powershell.exe"), error);
  ASSERT_FALSE(error) << error.message();

  std::string path;
  ReadEnvironmentVariable("PATH", &path);
  // The planted directory goes first on PATH and also becomes the current directory, the two
  // places a bare program name could be found before the system directory.
  ScopedEnvironmentVariable plantedFirst("PATH", planted.path() + ";" + path);
  const fs::path savedDirectory = fs::current_path();
  fs::current_path(planted.path());

  const std::string netsh = "netsh advfirewall firewall delete rule name=\"Daderi_KNOCK_UDP_1\"";
  const std::string powershell =
      "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetFirewallRule "
      "-DisplayName 'Daderi_*' -ErrorAction SilentlyContinue | Remove-NetFirewallRule\"";
  RunCommand(netsh.c_str());
  RunCommand(powershell.c_str());
  // The current directory is put back before any ASSERT below can return early, so the process is
  // never left inside the temporary directory.
  fs::current_path(savedDirectory);

  EXPECT_EQ((Lines{netsh, powershell}), standin.Journal());
  // Programs() gives the image path of each launch in order, netsh first and powershell second,
  // matching the journal above.
  Lines programs = standin.Programs();
  ASSERT_EQ(2u, programs.size());
  EXPECT_TRUE(SamePath(system + "\\netsh.exe", programs[0])) << programs[0];
  EXPECT_TRUE(SamePath(system + "\\WindowsPowerShell\\v1.0\\powershell.exe", programs[1]))
      << programs[1];
  EXPECT_EQ("CMD: " + netsh, log.Messages().at(0));
}

// A child gets its pipe end and standard input and nothing else the program
// holds open at that moment, not even a handle made inheritable: once the
// program has closed the file, nothing keeps it open and it can go.
TEST_F(CommandRunnerWin32Test, ChildInheritsNoHandleButItsOwn) {
  const std::string path = files.dir().File("Daderi_whitelist.new");
  // The file is opened inheritable and with share mode 0, so while any handle to it stays open, in
  // this process or in a child that inherited it, moving it to another name fails.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  const char kProbe[] = "netsh advfirewall show handle-probe";
  standin.Script(kProbe, 0);
  // Hold keeps the scripted command running until Release, so the child is alive while the file is
  // closed and moved.
  standin.Hold(kProbe);
  std::thread tool([&] { RunCommand(kProbe); });
  bool held = standin.WaitUntilHeld(kProbe);
  // Only the parent's handle is closed here; if the child had inherited a copy, the move below
  // would fail.
  CloseHandle(file);
  bool moved = MoveFileExA(path.c_str(), files.dir().File("Daderi_whitelist.txt").c_str(),
                           MOVEFILE_REPLACE_EXISTING) != 0;
  // The standin is released and the thread joined before the asserts, because an ASSERT returning
  // with the thread still joinable would end the process when the std::thread is destroyed.
  standin.Release();
  tool.join();

  ASSERT_TRUE(held) << "the tool did not start";
  EXPECT_TRUE(moved) << "the running tool keeps the file open, error " << GetLastError();
}

}  // namespace
