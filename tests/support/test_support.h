// Shared fixtures for the tests: temporary data files, the test clock, the
// captured log pane and the scripted operator.
#ifndef DADERI_TESTS_SUPPORT_TEST_SUPPORT_H
#define DADERI_TESTS_SUPPORT_TEST_SUPPORT_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seams.h"

// Names the cases of a parameterised test after the `name` member of their
// struct: INSTANTIATE_TEST_SUITE_P(Cases, Test, ValuesIn(kCases), CaseName()).
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& c) const {
    return c.param.name;
  }
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  // The full path of a file in the directory, with the platform's separator.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);  // empty when absent
bool FileExists(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The same with the folder's access list, as an editor or a copy by hand
// would leave a file.
void WriteLooseFileBytes(const std::string& path, const std::string& bytes);
// Takes every write permission away (on Windows: sets the read-only
// attribute); false when that failed.
bool MakeReadOnly(const std::string& path);

// Points iniFilePath, logFilePath, whitelistFilePath and strictRecordPath into a temporary
// directory for the life of the object and puts the default settings in place.
class DataFilesInTemp {
 public:
  DataFilesInTemp();
  ~DataFilesInTemp();
  const ScopedTempDir& dir() const { return dir_; }
  std::string LogBytes() const;
  std::string WhitelistBytes() const;
  std::string ReplayBytes() const;

 private:
  ScopedTempDir dir_;
  char savedIni_[260], savedLog_[260], savedWhitelist_[260], savedReplay_[260];
  char savedStrictRecord_[260], savedTrialRecord_[260], savedKeys_[260];
};

// Each of the four below takes the place of one seam and puts back what it
// found there when it goes.

// Replaces the clock seam; time moves only when the test moves it.
class FakeClock {
 public:
  explicit FakeClock(TimeValue start = 1700000000);
  ~FakeClock();
  void Set(TimeValue t);
  void Advance(int32_t seconds);
  TimeValue Now() const;

 private:
  TimeValue (*previous_)();
};

// Collects the messages that reach the log pane (stamp and CR LF removed).
// Safe to use while a worker thread logs.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Messages() const;
  void Clear();
  // Waits (bounded) until a message equal to text has arrived.
  bool WaitFor(const std::string& text, int timeoutMs = 10000) const;
  // Waits (bounded) until count messages equal to text have arrived.
  bool WaitForCount(const std::string& text, int count, int timeoutMs = 10000) const;
  // The raw window lines as delivered.
  std::vector<std::string> WindowLines() const;

 private:
  void (*previous_)(const char*);
};

// Answers message boxes from a script and records what they showed.
class ScriptedOperator {
 public:
  ScriptedOperator();
  ~ScriptedOperator();
  // Answers given in order; once the script is empty every box gets kAnswerNo
  // (questions) or kAnswerOk.
  void Answer(int answer);
  struct Box {
    std::string text;
    unsigned style;
  };
  std::vector<Box> Shown() const;

 private:
  int (*previous_)(const char*, unsigned);
};

// Gives firewall tools a shorter time before they are ended, while it lives.
class CommandTimeLimit {
 public:
  explicit CommandTimeLimit(int32_t seconds);
  ~CommandTimeLimit();

 private:
  int32_t previous_;
};

#endif
