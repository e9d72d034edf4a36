/*
 * Drives a copied Devededaza.exe in a per-test temporary folder and reads back what it logged.
 * Launch copies the program once through CopyProgram, starts it there and waits for both its main
 * window and the start line in the log pane. RunAction and RunActionToFile instead run a separate
 * copy to completion through RunAndWait. Every log helper reduces Daderi.log to bare messages
 * through LogFileMessages, so counts and waits compare messages without stamps. TearDown takes the
 * closing screenshot only while the program still runs with a live window.
 */
#include "program_fixture.h"

#include <windows.h>

#include <sstream>

#include "screenshot.h"

// Prefixes Z: and turns each slash into a backslash, so "/tmp/b/x.exe" becomes "Z:\tmp\b\x.exe";
// an absolute path keeps its leading separator and so becomes drive-rooted.
std::string WinePath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void ProgramTest::TearDown() {
  // Checked in this order so that a program that has exited, or never showed a window, adds no
  // failing screenshot expectations to the test.
  if (program_.Running() && window() != nullptr && IsWindow(window())) Screenshot();
}

void ProgramTest::WriteIni(const std::string& text) {
  WriteFileBytes(dir_.File("Daderi.ini"), text);
}

std::string ProgramTest::CopyProgram() {
  std::string copy = dir_.File("Devededaza.exe");
  // An existing copy is reused, so Launch and any RunAction calls in one test share a single copy
  // in the folder.
  if (!FileExists(copy)) {
    // EXPECT, not ASSERT: the path is returned either way, and a start from a missing copy then
    // fails on its own (Launch asserts, RunAndWait returns 255).
    EXPECT_TRUE(CopyFileA(WinePath(DEVEDEDAZA_EXE).c_str(), copy.c_str(), FALSE));
  }
  return copy;
}

void ProgramTest::Launch(const std::string& arguments) {
  std::string copy = CopyProgram();
  ASSERT_TRUE(program_.Start(copy, dir_.path(), arguments));
  ASSERT_TRUE(program_.WaitForMainWindow()) << "no main window";
  // Waiting for "Program started." in the pane, not just for the window, means the steps that
  // follow act on a window that has already logged its start.
  ASSERT_TRUE(WaitUntil([this] { return LogPane().find("Program started.") != std::string::npos; }))
      << "the start lines did not reach the log pane";
}

DWORD RunAndWait(const std::string& executable, const std::string& directory,
                 const std::string& arguments, int timeoutMs, DWORD late, HANDLE output) {
  ProgramProcess run;
  // 255 marks a process that never started, kept apart from late (254 by default), which marks one
  // that did not end in time.
  if (!run.Start(executable, directory, arguments, output)) return 255;
  DWORD code = late;
  // On a timeout the result is late, whatever code holds.
  return run.WaitForExit(timeoutMs, &code) ? code : late;
}

DWORD ProgramTest::RunAction(const std::string& arguments) {
  // 30-second bound with the default late code 254, the value an action stuck on an unanswered box
  // returns.
  return RunAndWait(CopyProgram(), dir_.path(), arguments, 30000);
}

DWORD ProgramTest::RunActionToFile(const std::string& arguments, const std::string& outputPath) {
  // The handle is made inheritable so the started process can use it as its standard output; a
  // file that cannot be created yields 255, like a failed start.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return 255;
  DWORD code = RunAndWait(CopyProgram(), dir_.path(), arguments, 30000, 254, output);
  // Closed only after the run has ended or timed out; the child works on its own inherited copy.
  CloseHandle(output);
  return code;
}

std::vector<std::string> ProgramTest::LogMessages() const {
  return LogFileMessages(dir_.File("Daderi.log"));
}

std::vector<std::string> LogFileMessages(const std::string& path) {
  std::vector<std::string> messages;
  std::istringstream in(ReadFileBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    // getline splits on \n only, so CRLF lines keep a trailing \r that would make every equality
    // check fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Everything through the first "] " is the stamp: "[12:00:01] Program started." gives "Program
    // started."; a line without "] " is kept whole.
    size_t end = line.find("] ");
    messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
  }
  return messages;
}

int CountLogFile(const std::string& path, const std::string& message) {
  int count = 0;
  // The bool adds 0 or 1; only exact matches count.
  for (const std::string& m : LogFileMessages(path)) count += m == message;
  return count;
}

std::string LogFileText(const std::string& path) {
  std::string text;
  for (const std::string& m : LogFileMessages(path)) text += m + "\n";
  return text;
}

int ProgramTest::CountLog(const std::string& message) const {
  return CountLogFile(dir_.File("Daderi.log"), message);
}

int ProgramTest::CountLogStartingWith(const std::string& prefix) const {
  int count = 0;
  // compare with a count longer than the message compares the whole message, so a shorter message
  // never matches; an empty prefix counts every line.
  for (const std::string& m : LogMessages()) count += m.compare(0, prefix.size(), prefix) == 0;
  return count;
}

std::string ProgramTest::LogText() const { return LogFileText(dir_.File("Daderi.log")); }

bool ProgramTest::WaitForLog(const std::string& message, int count, int timeoutMs) const {
  // The file is re-read on each poll; count lets a test wait for a later occurrence of a message
  // already logged, as Sync does with before + 1.
  return WaitUntil([&] { return CountLog(message) >= count; }, timeoutMs);
}

std::vector<std::vector<std::string>> ProgramTest::WhitelistRows(int columns) const {
  return ListViewRows(program_.handle(), Control(window(), kWhitelistViewId), columns);
}

void ProgramTest::CloseAnsweringYes(HWND answeredBox) {
  RequestClose(window());
  MessageBoxView box = WaitForMessageBox(program().id(), answeredBox);
  ASSERT_NE(nullptr, box.box);
  Answer(box, IDYES);
  DWORD code = 99;
  ASSERT_TRUE(program().WaitForExit(10000, &code));
  EXPECT_EQ(0u, code);
}

void ProgramTest::Sync() {
  // Counting first makes the wait below need a cleanup line newer than all earlier ones.
  int before = CountLog("Manual cleanup finished.");
  Click(window(), kCleanExpiredButtonId);
  ASSERT_TRUE(WaitForLog("Manual cleanup finished.", before + 1));
}

DWORD RunKnockClient(const std::string& directory, int port, const std::string& password,
                     bool close, const std::string& target) {
  std::string passwordFile =
      directory + (close ? "\\close-password.txt" : "\\open-password.txt");
  WriteFileBytes(passwordFile, password);
  std::string arguments = "--port " + std::to_string(port) + (close ? " --close" : "") +
                          " --password-file \"" + passwordFile + "\" " + target;
  return RunAndWait(WinePath(DADERI_KNOCK_EXE), directory, arguments, 10000);
}

DWORD RunKnockClientWith(const std::string& directory, const std::string& arguments) {
  return RunAndWait(WinePath(DADERI_KNOCK_EXE), directory, arguments, 10000);
}

DWORD ProgramTest::RunKnockClient(int port, const std::string& password, bool close,
                                  const std::string& target) {
  // The :: reaches the free function, which this member of the same name hides.
  return ::RunKnockClient(dir_.path(), port, password, close, target);
}

void ProgramTest::PlantDllProbe(const std::string& name) {
  ASSERT_TRUE(CopyFileA(WinePath(DADERI_DLL_PROBE).c_str(), dir_.File(name).c_str(), FALSE));
}

bool ProgramTest::HasRule(const std::string& name) const {
  for (const std::string& rule : standin_.RuleNames()) {
    if (rule == name) return true;
  }
  return false;
}

void ProgramTest::Screenshot(const std::string& moment) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Names of parameterised tests contain '/', which would make subfolders; below they become '_'.
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  if (!moment.empty()) name += "-" + moment;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // The result is ignored: the call fails when the folder already exists, and a folder that is
  // truly missing shows up as a failed WritePng.
  CreateDirectoryA(WinePath(DADERI_SCREENSHOT_DIR).c_str(), nullptr);
  std::string path = WinePath(DADERI_SCREENSHOT_DIR) + "\\" + name + ".png";
  Picture picture = CaptureWindow(window());
  // A zero width means CaptureWindow found no rectangle or read back too few rows.
  EXPECT_GT(picture.width, 0);
  // A blank capture has one or two colours; the window shows dozens.
  EXPECT_GE(DistinctColours(picture), 16) << "the screenshot looks blank: " << path;
  EXPECT_TRUE(WritePng(path, picture)) << path;
}
