// Runs one command line as a hidden child process, captures what it writes to
// standard output and standard error through one pipe, and logs failures.
#ifndef DADERI_FIREWALL_COMMAND_RUNNER_H
#define DADERI_FIREWALL_COMMAND_RUNNER_H

#include <cstddef>
#include <cstdint>
#include <string>

// Blocks until the child has ended, or for the seam's time limit (120 s) at
// most: a child still running then is ended and "CMD timed out after %d s,
// process ended." logged. Returns the child's exit code (a 32-bit value read
// as signed), or -1 when the child cannot be started, was ended for its time,
// or when the calling thread's work has been given up (nothing is started or
// logged then). Logs "CMD: %s" first; for a non-zero exit code also the code
// and the captured output.
int RunCommand(const char* commandLine);

// The most output RunCommandForOutput hands back: far more than any listing
// of firewall rule names takes.
constexpr size_t kMaxHandedOutput = 8 * 1024 * 1024;

// RunCommand for a command whose output the caller reads: *output receives
// all that the child wrote to both streams. It is logged only as RunCommand
// logs it, for a non-zero exit code; a command whose output may hold a secret
// never goes through here. Output beyond kMaxHandedOutput makes the result -1
// with "CMD output over %u bytes; not taken." logged and *output emptied.
int RunCommandForOutput(const char* commandLine, std::string* output);

// How many commands RunCommand has finished in this process, in any way
// (ended, failed to start, timed out): the progress of work that is a row of
// commands, such as the knock worker's preparation.
uint64_t FinishedCommandCount();

#endif
