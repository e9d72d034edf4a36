#include "command_runner.h"

#include <chrono>
#include <cstring>

#include "child_process.h"
#include "command_capture.h"
#include "compat.h"
#include "event_log.h"
#include "given_up.h"
#include "seams.h"

namespace {

typedef std::chrono::steady_clock SteadyClock;

constexpr int kPollMilliseconds = 50;

// Reads what waits in the pipe, never more than waits, so no read blocks.
void CollectWaitingOutput(ChildProcess* child, CommandCapture* capture) {
  char chunk[1024];
  uint32_t waiting = 0;
  while (child->BytesWaiting(&waiting) && waiting > 0) {
    uint32_t wanted = waiting < sizeof chunk - 1 ? waiting : sizeof chunk - 1;
    uint32_t got = child->Read(chunk, wanted);
    if (got == 0) break;
    chunk[got] = '\0';
    AppendToCapture(capture, chunk, got);
    waiting = 0;
  }
}

// Rounded up, so that 0 means the deadline has come.
int64_t MillisecondsUntil(SteadyClock::time_point deadline) {
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
}

// Waits for the child, reading its output every 50 ms when it has the pipe;
// false when the deadline came first. Output beyond the capture is still
// read, so the child never stalls on a full pipe; the last drain picks up
// what it wrote just before it ended.
bool AwaitChild(ChildProcess* child, CommandCapture* capture, SteadyClock::time_point deadline) {
  const bool piped = child->PipeInUse();
  for (;;) {
    if (piped) CollectWaitingOutput(child, capture);
    int64_t left = MillisecondsUntil(deadline);
    if (left <= 0) return false;
    if (piped && left > kPollMilliseconds) left = kPollMilliseconds;
    if (child->Wait(static_cast<int>(left)) != ChildWait::kTimedOut) break;
  }
  if (piped) CollectWaitingOutput(child, capture);
  return true;
}

// Logs and starts the child, unless this thread's work was given up first:
// such a worker leaves the firewall to whoever gave it up, and the commands
// it skips are the ones a later run or the operator's command redoes.
bool BeginChild(ChildProcess* child, const char* commandLine, char* command) {
  GiveUpCheckpoint checkpoint;
  if (checkpoint.GivenUp()) return false;
  LogEvent("CMD: %s", commandLine);
  unsigned long error = 0;
  if (child->Start(command, &error)) return true;
  LogEvent("CreateProcess failed, error=%lu", error);
  return false;
}

}  // namespace

int RunCommand(const char* commandLine) {
  CommandCapture capture;
  return RunCommandCapturing(commandLine, &capture);
}

int RunCommandCapturing(const char* commandLine, CommandCapture* capture) {
  ClearCapture(capture);
  if (commandLine == nullptr) commandLine = "";
  ChildProcess child;
  child.MakePipe();

  char command[4096];
  CopyText(command, sizeof command - 1, commandLine);
  command[sizeof command - 1] = '\0';

  if (!BeginChild(&child, commandLine, command)) return -1;

  const int32_t limit = seams.commandTimeLimitSeconds;
  if (!AwaitChild(&child, capture, SteadyClock::now() + std::chrono::seconds(limit))) {
    child.Kill();
    child.Close();
    LogEvent("CMD timed out after %d s, process ended.", static_cast<int>(limit));
    return -1;
  }
  uint32_t exitCode = 0;
  if (!child.ExitCode(&exitCode)) exitCode = 0;
  child.Close();

  if (exitCode == 0) return 0;
  LogEvent("CMD exit code: %lu", static_cast<unsigned long>(exitCode));
  if (capture->count > 0) {
    LogEvent("CMD error output:\r\n%s", capture->bytes);
  } else {
    LogEvent("CMD returned non-zero, but stdout/stderr was empty.");
  }
  return static_cast<int>(exitCode);
}
