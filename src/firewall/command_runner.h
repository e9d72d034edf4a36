// Runs one command line as a hidden child process, captures what it writes to
// standard output and standard error through one pipe, and logs failures.
#ifndef DADERI_FIREWALL_COMMAND_RUNNER_H
#define DADERI_FIREWALL_COMMAND_RUNNER_H

// Blocks until the child has ended, or for the seam's time limit (120 s) at
// most: a child still running then is ended and "CMD timed out after %d s,
// process ended." logged. Returns the child's exit code (a 32-bit value read
// as signed), or -1 when the child cannot be started, was ended for its time,
// or when the calling thread's work has been given up (nothing is started or
// logged then). Logs "CMD: %s" first; for a non-zero exit code also the code
// and the captured output.
int RunCommand(const char* commandLine);

struct CommandCapture;
// The same, and *capture holds what the child wrote (empty when it did not
// run), for a command whose output is read as values.
int RunCommandCapturing(const char* commandLine, CommandCapture* capture);

#endif
