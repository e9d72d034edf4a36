// The platform half of the command runner: one hidden child process whose
// standard output and standard error share one pipe that the program reads.
#ifndef DADERI_FIREWALL_CHILD_PROCESS_H
#define DADERI_FIREWALL_CHILD_PROCESS_H

#include <cstdint>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "owned_handle.h"

enum class ChildWait { kTimedOut, kEnded, kFailed };

// Wait without a time limit.
constexpr int kWaitForever = -1;

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Makes the pipe for the child's output. When it cannot be made the child
  // later writes wherever the program writes.
  bool MakePipe();
  bool PipeInUse() const { return static_cast<bool>(readEnd_); }

  // Starts the command line, hidden, with both output streams on the pipe
  // when there is one. False when the child cannot be started; *error is then
  // the platform's error number and the pipe is closed.
  bool Start(char* commandLine, unsigned long* error);

  // How many bytes wait in the pipe; false when the question failed.
  bool BytesWaiting(uint32_t* count);
  // Reads up to size bytes; the number read, 0 when the read failed.
  uint32_t Read(char* buffer, uint32_t size);

  // Waits up to milliseconds (or kWaitForever) for the child to end.
  ChildWait Wait(int milliseconds);
  // The ended child's exit code; false when it cannot be read.
  bool ExitCode(uint32_t* code);
  // Ends a child that still runs, at once, and waits until it has gone.
  void Kill();

  // Releases the child and the pipe; also done when the object goes.
  void Close();

 private:
  OwnedHandle readEnd_;
  OwnedHandle writeEnd_;
#ifdef _WIN32
  OwnedHandle process_;
  OwnedHandle thread_;
#else
  ChildWait Reap(int options);

  pid_t pid_ = -1;
  OwnedHandle endWatch_;  // a pidfd: readable once the child has ended
  bool reaped_ = false;
  int status_ = 0;
#endif
};

#endif
