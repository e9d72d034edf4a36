#include "command_runner.h"

#include <atomic>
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

std::atomic<uint64_t> finishedCommands{0};

// Counts the command as finished however RunCommand leaves.
struct CountWhenFinished {
  ~CountWhenFinished() { finishedCommands.fetch_add(1); }
};

// Where the output goes: the capture for the log, and the whole of it for a
// caller that reads it (none when handed is null).
struct OutputSinks {
  CommandCapture* capture;
  std::string* handed;
  bool overflowed;
};

void Keep(OutputSinks* sinks, const char* chunk, uint32_t size) {
  AppendToCapture(sinks->capture, chunk, size);
  if (sinks->handed == nullptr || sinks->overflowed) return;
  if (sinks->handed->size() + size > kMaxHandedOutput) {
    sinks->overflowed = true;
    sinks->handed->clear();
    return;
  }
  sinks->handed->append(chunk, size);
}

// Reads what waits in the pipe, never more than waits, so no read blocks.
void CollectWaitingOutput(ChildProcess* child, OutputSinks* sinks) {
  char chunk[1024];
  uint32_t waiting = 0;
  while (child->BytesWaiting(&waiting) && waiting > 0) {
    uint32_t wanted = waiting < sizeof chunk - 1 ? waiting : sizeof chunk - 1;
    uint32_t got = child->Read(chunk, wanted);
    if (got == 0) break;
    chunk[got] = '\0';
    Keep(sinks, chunk, got);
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
bool AwaitChild(ChildProcess* child, OutputSinks* sinks, SteadyClock::time_point deadline) {
  const bool piped = child->PipeInUse();
  for (;;) {
    if (piped) CollectWaitingOutput(child, sinks);
    int64_t left = MillisecondsUntil(deadline);
    if (left <= 0) return false;
    if (piped && left > kPollMilliseconds) left = kPollMilliseconds;
    if (child->Wait(static_cast<int>(left)) != ChildWait::kTimedOut) break;
  }
  if (piped) CollectWaitingOutput(child, sinks);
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

int RunAndCollect(const char* commandLine, std::string* handed) {
  CountWhenFinished counted;
  if (commandLine == nullptr) commandLine = "";
  ChildProcess child;
  child.MakePipe();

  char command[4096];
  CopyText(command, sizeof command - 1, commandLine);
  command[sizeof command - 1] = '\0';

  if (!BeginChild(&child, commandLine, command)) return -1;

  const int32_t limit = seams.commandTimeLimitSeconds;
  CommandCapture capture;
  ClearCapture(&capture);
  OutputSinks sinks = {&capture, handed, false};
  if (!AwaitChild(&child, &sinks, SteadyClock::now() + std::chrono::seconds(limit))) {
    child.Kill();
    child.Close();
    if (handed != nullptr) handed->clear();
    LogEvent("CMD timed out after %d s, process ended.", static_cast<int>(limit));
    return -1;
  }
  uint32_t exitCode = 0;
  if (!child.ExitCode(&exitCode)) exitCode = 0;
  child.Close();

  if (sinks.overflowed) {
    LogEvent("CMD output over %u bytes; not taken.", static_cast<unsigned>(kMaxHandedOutput));
    return -1;
  }
  if (exitCode == 0) return 0;
  LogEvent("CMD exit code: %lu", static_cast<unsigned long>(exitCode));
  if (capture.count > 0) {
    LogEvent("CMD error output:\r\n%s", capture.bytes);
  } else {
    LogEvent("CMD returned non-zero, but stdout/stderr was empty.");
  }
  return static_cast<int>(exitCode);
}

}  // namespace

uint64_t FinishedCommandCount() { return finishedCommands.load(); }

int RunCommand(const char* commandLine) { return RunAndCollect(commandLine, nullptr); }

int RunCommandForOutput(const char* commandLine, std::string* output) {
  output->clear();
  return RunAndCollect(commandLine, output);
}
