#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "child_process.h"
#include "compat.h"
#include "spawn_descriptors_posix.h"
#include "windows_command_line.h"

extern char** environ;

namespace {

// The longest command line a child is started with: the runner's buffer.
constexpr size_t kMaxCommandLine = 4095;
// Children of a program with a larger environment go without the variable
// below rather than with a cut environment.
constexpr size_t kMaxEnvironment = 1024;
// How often a wait without a pidfd looks whether the child has ended.
constexpr int kLookMilliseconds = 50;

// POSIX keeps no command line beside argv. A child that needs the text
// exactly as a Windows child reads it with GetCommandLineA finds it here.
const char kCommandLineVariable[] = "DADERI_COMMAND_LINE=";

bool IsCommandLineVariable(const char* entry) {
  return strncmp(entry, kCommandLineVariable, sizeof kCommandLineVariable - 1) == 0;
}

// The program's environment with the command line variable put in place of
// any inherited one; the program's own environment when it does not fit.
char** EnvironmentFor(const char* commandLine, char* variable, size_t variableSize, char** entries,
                      size_t entriesSize) {
  size_t count = 0;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (IsCommandLineVariable(*entry)) continue;
    if (count + 2 >= entriesSize) return environ;
    entries[count++] = *entry;
  }
  CopyText(variable, variableSize, kCommandLineVariable);
  size_t used = strlen(variable);
  CopyText(variable + used, variableSize - used, commandLine);
  entries[count++] = variable;
  entries[count] = nullptr;
  return entries;
}

// Child output stays on the pipe and nothing else of the program's reaches
// the child: the pipe ends are close-on-exec, and every other descriptor from
// 3 up is closed in the child. Returns 0 or the error number.
int SpawnChild(pid_t* pid, char** argv, char** environment, int outputFd) {
  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) return error;
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
  }
  error = AddClosingFrom(&actions, STDERR_FILENO + 1);
  if (error == 0) error = posix_spawnp(pid, argv[0], &actions, nullptr, argv, environment);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

int OpenEndWatch(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void SleepMilliseconds(int milliseconds) {
  struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool ChildProcess::MakePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  readEnd_.Reset(ends[0]);
  writeEnd_.Reset(ends[1]);
  return true;
}

bool ChildProcess::Start(char* commandLine, unsigned long* error) {
  char storage[SplitStorageSize(kMaxCommandLine)];
  char* argv[SplitArgvSize(kMaxCommandLine)];
  char variable[sizeof kCommandLineVariable + kMaxCommandLine];
  char* entries[kMaxEnvironment];

  int failure = E2BIG;
  if (strlen(commandLine) <= kMaxCommandLine &&
      SplitWindowsCommandLine(commandLine, storage, sizeof storage, argv,
                              sizeof argv / sizeof *argv) > 0) {
    char** environment =
        EnvironmentFor(commandLine, variable, sizeof variable, entries, kMaxEnvironment);
    failure = SpawnChild(&pid_, argv, environment, writeEnd_ ? writeEnd_.get() : -1);
  }
  if (failure != 0) {
    *error = static_cast<unsigned long>(failure);
    Close();
    return false;
  }
  writeEnd_.Close();
  endWatch_.Reset(OpenEndWatch(pid_));
  return true;
}

bool ChildProcess::BytesWaiting(uint32_t* count) {
  int waiting = 0;
  if (ioctl(readEnd_.get(), FIONREAD, &waiting) != 0) return false;
  *count = waiting > 0 ? static_cast<uint32_t>(waiting) : 0;
  return true;
}

uint32_t ChildProcess::Read(char* buffer, uint32_t size) {
  ssize_t n = read(readEnd_.get(), buffer, size);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

ChildWait ChildProcess::Reap(int options) {
  for (;;) {
    pid_t result = waitpid(pid_, &status_, options);
    if (result == pid_) {
      reaped_ = true;
      return ChildWait::kEnded;
    }
    if (result == 0) return ChildWait::kTimedOut;
    if (errno != EINTR) return ChildWait::kFailed;
  }
}

ChildWait ChildProcess::Wait(int milliseconds) {
  if (reaped_) return ChildWait::kEnded;
  if (milliseconds == kWaitForever) return Reap(0);
  if (endWatch_) {
    struct pollfd watch = {endWatch_.get(), POLLIN, 0};
    int ready = poll(&watch, 1, milliseconds);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return ChildWait::kTimedOut;
    if (ready < 0) return ChildWait::kFailed;
    return Reap(0);
  }
  // Without a pidfd: look every poll interval at most, so that a long wait
  // ends soon after the child does.
  for (int left = milliseconds;; left -= kLookMilliseconds) {
    ChildWait now = Reap(WNOHANG);
    if (now != ChildWait::kTimedOut || left <= 0) return now;
    SleepMilliseconds(left < kLookMilliseconds ? left : kLookMilliseconds);
  }
}

// SIGKILL cannot be caught or ignored, so the reap that follows returns.
void ChildProcess::Kill() {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGKILL);
  Reap(0);
}

// A child ended by a signal reads as 128 + the signal, as shells report it.
bool ChildProcess::ExitCode(uint32_t* code) {
  if (!reaped_) return false;
  if (WIFEXITED(status_)) {
    *code = static_cast<uint32_t>(WEXITSTATUS(status_));
  } else if (WIFSIGNALED(status_)) {
    *code = 128u + static_cast<uint32_t>(WTERMSIG(status_));
  } else {
    return false;
  }
  return true;
}

void ChildProcess::Close() {
  endWatch_.Close();
  readEnd_.Close();
  writeEnd_.Close();
}
