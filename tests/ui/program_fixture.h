// A copy of Devededaza.exe started in a fresh temporary folder, so that its
// INI, log and whitelist files land beside it, and the helpers that read what
// it did.
#ifndef DADERI_TESTS_UI_PROGRAM_FIXTURE_H
#define DADERI_TESTS_UI_PROGRAM_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_ids.h"
#include "firewall_standin_client.h"
#include "test_support.h"
#include "window_driver.h"

// A Linux path of the build as a path that Wine maps to it (drive Z:).
std::string WinePath(const std::string& unixPath);
// The messages of a log file, stamps and line ends removed.
std::vector<std::string> LogFileMessages(const std::string& path);
// How often the log file holds the message.
int CountLogFile(const std::string& path, const std::string& message);
// The log file's messages, one a line, for failure messages.
std::string LogFileText(const std::string& path);
// Runs the executable (a full path) in the directory with the arguments and
// waits at most timeoutMs for it to end: its exit code, 255 when it did not
// start, late when it did not end in time (it is ended then).
DWORD RunAndWait(const std::string& executable, const std::string& directory,
                 const std::string& arguments, int timeoutMs, DWORD late = 254,
                 HANDLE output = nullptr);
// Runs the windows build's daderi-knock against 127.0.0.1 (or the target:
// options and host, "-6 ::1" say) with the password given through a file in
// the directory; its exit code.
DWORD RunKnockClient(const std::string& directory, int port, const std::string& password,
                     bool close, const std::string& target = "127.0.0.1");

// Runs the windows build's daderi-knock in the directory with its arguments
// (a --key-file among them, say); its exit code.
DWORD RunKnockClientWith(const std::string& directory, const std::string& arguments);

class ProgramTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Writes the INI file before the start.
  void WriteIni(const std::string& text);
  // Copies the program into the folder, starts it (with the arguments) and
  // waits for its window and its first log lines in the pane.
  void Launch(const std::string& arguments = "");

  // Runs a copy of the program in the folder with a command-line action and
  // waits (bounded) for it to end; its exit code, or 254 when it did not
  // end in time (a box waiting for an answer, say).
  DWORD RunAction(const std::string& arguments);
  // The same with its standard output redirected to a new file at
  // outputPath, as a script that reads what the action says would run it.
  DWORD RunActionToFile(const std::string& arguments, const std::string& outputPath);
  // Copies the program into the folder (once) and returns the copy's path.
  std::string CopyProgram();

  std::string IniBytes() const { return ReadFileBytes(dir_.File("Daderi.ini")); }
  // The log file's messages, stamps and line ends removed.
  std::vector<std::string> LogMessages() const;
  // Waits (bounded) until the log file holds that message count times.
  bool WaitForLog(const std::string& message, int count = 1, int timeoutMs = 10000) const;
  int CountLog(const std::string& message) const;
  int CountLogStartingWith(const std::string& prefix) const;
  // The log file's messages, one a line, for failure messages.
  std::string LogText() const;
  std::string Status() const { return ControlText(window(), kStatusLineId); }
  std::string LogPane() const { return ControlText(window(), kLogPaneId); }
  std::vector<std::vector<std::string>> WhitelistRows(int columns = 3) const;
  // Returns once every message posted to the window so far has been handled:
  // Clean Expired logs a line of its own after them.
  void Sync();
  // Runs the windows build's daderi-knock against 127.0.0.1 (or the target)
  // with the password given through a file; its exit code.
  DWORD RunKnockClient(int port, const std::string& password, bool close,
                       const std::string& target = "127.0.0.1");
  // Puts a DLL into the folder, under the name given, that leaves
  // "probe-loaded.txt" beside itself when a process loads it.
  void PlantDllProbe(const std::string& name);
  bool DllProbeLoaded() const { return FileExists(dir_.File("probe-loaded.txt")); }
  // Whether the firewall stand-in holds a rule of that name.
  bool HasRule(const std::string& name) const;
  FirewallStandin& standin() { return standin_; }

  // Asks the program to close, answers the exit question (a box other than
  // answeredBox) with Yes and expects the program to end with exit code 0.
  void CloseAnsweringYes(HWND answeredBox);

  // Saves the window as <build>/screenshots/<test>[-<moment>].png and checks
  // that it is not blank. The one without a moment is taken at the end.
  void Screenshot(const std::string& moment = "");

  HWND window() const { return program_.window(); }
  const ScopedTempDir& dir() const { return dir_; }
  ProgramProcess& program() { return program_; }

 private:
  // Made first: the program inherits the stand-in's directory from the
  // environment of this process.
  FirewallStandin standin_;
  ScopedTempDir dir_;
  ProgramProcess program_;
};

#endif
