/*
 * Fixtures that each swap one piece of process-wide state for the life of an object and put it
 * back in their destructor: a temporary directory, the data file path buffers, and the clock,
 * command time limit, log delivery and message box seams. The log capture and the scripted
 * operator keep their records in file-level globals guarded by a mutex. All objects of one kind
 * therefore share one record, and each constructor clears it.
 */
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "compat.h"
#include "data_files.h"
#include "settings.h"
#include "text_file.h"

namespace fs = std::filesystem;

// Tries up to 100 names made of a random number and a process-wide counter; create_directory fails
// on a taken name, so the loop moves on to the next attempt. If every attempt fails, path_ stays
// empty and the destructor removes nothing.
ScopedTempDir::ScopedTempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "daderi-test-" << random() << "-" << counter++;
    fs::path candidate = fs::temp_directory_path() / name.str();
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code error;
  if (!path_.empty()) {
    // A read-only file inside would stop the removal on Windows.
    for (auto& entry : fs::recursive_directory_iterator(path_, error))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    // Errors go into the error_code, so a directory that cannot be removed is left behind without
    // an exception leaving the destructor.
    fs::remove_all(path_, error);
  }
}

std::string ScopedTempDir::File(const std::string& name) const {
  return (fs::path(path_) / name).string();
}

// An absent file leaves the stream unopened, and copying its buffer then gives no bytes, so the
// result is empty.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The error_code form turns a failing check into false instead of an exception.
bool FileExists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Through the program's own way of making files, so that a data file a test
// puts in place carries the list the program would have given it.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // When the file cannot be opened, nothing is written and no error is reported.
  FILE* out = OpenPrivateFile(path.c_str(), "wb");
  if (out == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

void WriteLooseFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool MakeReadOnly(const std::string& path) {
  std::error_code error;
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // Removes the write bit for owner, group and others, then reads the permissions back. The result
  // is true only when removing gave no error and none of the three bits remains; for example, a
  // file at 0644 becomes 0444 and passes.
  fs::permissions(path, write, fs::perm_options::remove, error);
  return !error && (fs::status(path, error).permissions() & write) == fs::perms::none;
}

DataFilesInTemp::DataFilesInTemp() {
  // Each path buffer is saved whole before it is pointed into dir_, which as a member is already
  // created here; the destructor copies the saved buffers back in full. CopyText is given the
  // target buffer's size.
  memcpy(savedIni_, iniFilePath, sizeof savedIni_);
  memcpy(savedLog_, logFilePath, sizeof savedLog_);
  memcpy(savedWhitelist_, whitelistFilePath, sizeof savedWhitelist_);
  memcpy(savedReplay_, replayFilePath, sizeof savedReplay_);
  CopyText(replayFilePath, sizeof replayFilePath, dir_.File("Daderi_replay.txt").c_str());
  memcpy(savedStrictRecord_, strictRecordPath, sizeof savedStrictRecord_);
  CopyText(iniFilePath, sizeof iniFilePath, dir_.File("Daderi.ini").c_str());
  CopyText(logFilePath, sizeof logFilePath, dir_.File("Daderi.log").c_str());
  CopyText(whitelistFilePath, sizeof whitelistFilePath,
           dir_.File("Daderi_whitelist.txt").c_str());
  CopyText(strictRecordPath, sizeof strictRecordPath,
           dir_.File("Daderi_strict_saved.txt").c_str());
  memcpy(savedTrialRecord_, trialRecordPath, sizeof savedTrialRecord_);
  CopyText(trialRecordPath, sizeof trialRecordPath, dir_.File("Daderi_trial.txt").c_str());
  memcpy(savedKeys_, keysFilePath, sizeof savedKeys_);
  CopyText(keysFilePath, sizeof keysFilePath, dir_.File("Daderi_keys.txt").c_str());
  // Runs here and again in the destructor, so a test neither starts with nor leaves behind the
  // settings of another test.
  ResetSettings();
}

DataFilesInTemp::~DataFilesInTemp() {
  memcpy(iniFilePath, savedIni_, sizeof savedIni_);
  memcpy(logFilePath, savedLog_, sizeof savedLog_);
  memcpy(whitelistFilePath, savedWhitelist_, sizeof savedWhitelist_);
  memcpy(replayFilePath, savedReplay_, sizeof savedReplay_);
  memcpy(strictRecordPath, savedStrictRecord_, sizeof savedStrictRecord_);
  memcpy(trialRecordPath, savedTrialRecord_, sizeof savedTrialRecord_);
  memcpy(keysFilePath, savedKeys_, sizeof savedKeys_);
  ResetSettings();
}

// Each reads the file at the current path buffer, so an absent file gives empty text.
std::string DataFilesInTemp::LogBytes() const { return ReadFileBytes(logFilePath); }
std::string DataFilesInTemp::WhitelistBytes() const { return ReadFileBytes(whitelistFilePath); }
std::string DataFilesInTemp::ReplayBytes() const { return ReadFileBytes(replayFilePath); }

// ---- clock ----

namespace {
// One value shared by every FakeClock; it is atomic, so a reading from another thread sees a whole
// value.
std::atomic<TimeValue> fakeNow{0};
TimeValue FakeNow() { return fakeNow.load(); }
}  // namespace

// Stores the start before switching the seam, so the first reading already returns start. Nested
// clocks share fakeNow: the inner one's destructor puts back the outer's function but not its
// time.
FakeClock::FakeClock(TimeValue start) : previous_(seams.now) {
  fakeNow = start;
  seams.now = FakeNow;
}
FakeClock::~FakeClock() { seams.now = previous_; }
void FakeClock::Set(TimeValue t) { fakeNow = t; }
// A negative count moves the clock back.
void FakeClock::Advance(int32_t seconds) { fakeNow += seconds; }
TimeValue FakeClock::Now() const { return fakeNow.load(); }

// The same save-and-restore as FakeClock, for a plain number instead of a function.
CommandTimeLimit::CommandTimeLimit(int32_t seconds) : previous_(seams.commandTimeLimitSeconds) {
  seams.commandTimeLimitSeconds = seconds;
}
CommandTimeLimit::~CommandTimeLimit() { seams.commandTimeLimitSeconds = previous_; }

// ---- log pane ----

namespace {
// Shared by every LogCapture: CaptureLine appends under the lock and then notifies, so that
// waiting threads check the lines again.
std::mutex captureLock;
std::condition_variable captureArrived;
std::vector<std::string> capturedLines;

// Wine under load now and then cannot start a process at all (error 1359,
// which no Windows machine gives); the test script looks for this mark in a
// failed test program's output to tell that apart from a fault of ours.
void MarkWineStartFailure(const char* windowLine) {
  if (strstr(windowLine, "error=1359") != nullptr) fprintf(stderr, "%s", windowLine);
}

void CaptureLine(const char* windowLine) {
  MarkWineStartFailure(windowLine);
  {
    std::lock_guard<std::mutex> hold(captureLock);
    capturedLines.emplace_back(windowLine);
  }
  // Notified after the lock is released, so woken waiters do not block on it at once.
  captureArrived.notify_all();
}

// Drops everything up to and including the first "] ", then one trailing CR LF. For example,
// "[stamp] Daderi started.\r\n" gives "Daderi started."; a line without "] " is kept whole.
std::string MessageOf(const std::string& windowLine) {
  size_t start = windowLine.find("] ");
  std::string message = start == std::string::npos ? windowLine : windowLine.substr(start + 2);
  if (message.size() >= 2 && message.compare(message.size() - 2, 2, "\r\n") == 0)
    message.resize(message.size() - 2);
  return message;
}
}  // namespace

// Clears before installing the seam, so lines from an earlier capture are not counted.
LogCapture::LogCapture() : previous_(seams.deliverLogLine) {
  Clear();
  seams.deliverLogLine = CaptureLine;
}
LogCapture::~LogCapture() { seams.deliverLogLine = previous_; }

std::vector<std::string> LogCapture::Messages() const {
  std::lock_guard<std::mutex> hold(captureLock);
  std::vector<std::string> messages;
  for (const auto& line : capturedLines) messages.push_back(MessageOf(line));
  return messages;
}

std::vector<std::string> LogCapture::WindowLines() const {
  std::lock_guard<std::mutex> hold(captureLock);
  return capturedLines;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> hold(captureLock);
  capturedLines.clear();
}

// The predicate runs before the first wait and on each notification, counting lines whose message
// equals text exactly. It returns false only when the time runs out with fewer than count; for
// example, count 2 with one matching line keeps waiting for a second.
bool LogCapture::WaitForCount(const std::string& text, int count, int timeoutMs) const {
  std::unique_lock<std::mutex> hold(captureLock);
  return captureArrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    int seen = 0;
    for (const auto& line : capturedLines)
      if (MessageOf(line) == text) ++seen;
    return seen >= count;
  });
}

bool LogCapture::WaitFor(const std::string& text, int timeoutMs) const {
  return WaitForCount(text, 1, timeoutMs);
}

// ---- operator ----

namespace {
std::mutex operatorLock;
// Answers are taken first in, first out.
std::deque<int> scriptedAnswers;
std::vector<ScriptedOperator::Box> shownBoxes;

// Records every box before choosing its answer, with a null text recorded as empty.
int ScriptedAnswer(const char* text, unsigned style) {
  std::lock_guard<std::mutex> hold(operatorLock);
  shownBoxes.push_back({text ? text : "", style});
  if (!scriptedAnswers.empty()) {
    int answer = scriptedAnswers.front();
    scriptedAnswers.pop_front();
    return answer;
  }
  // Any style with the kBoxYesNo bit gets kAnswerNo; every other box gets kAnswerOk.
  return (style & kBoxYesNo) ? kAnswerNo : kAnswerOk;
}
}  // namespace

// Clears earlier answers and boxes under the lock before the seam points here.
ScriptedOperator::ScriptedOperator() : previous_(seams.askOperator) {
  std::lock_guard<std::mutex> hold(operatorLock);
  scriptedAnswers.clear();
  shownBoxes.clear();
  seams.askOperator = ScriptedAnswer;
}
ScriptedOperator::~ScriptedOperator() { seams.askOperator = previous_; }

void ScriptedOperator::Answer(int answer) {
  std::lock_guard<std::mutex> hold(operatorLock);
  scriptedAnswers.push_back(answer);
}

std::vector<ScriptedOperator::Box> ScriptedOperator::Shown() const {
  std::lock_guard<std::mutex> hold(operatorLock);
  return shownBoxes;
}
