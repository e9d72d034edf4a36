// Runs one command line as a hidden child process, captures what it writes to
// standard output and standard error through one pipe, and logs failures.
#ifndef DADERI_FIREWALL_COMMAND_RUNNER_H
#define DADERI_FIREWALL_COMMAND_RUNNER_H

// Blocks until the child has ended. Returns its exit code (a 32-bit value read
// as signed), or -1 when the child cannot be started. Logs "CMD: %s" first;
// for a non-zero exit code also the code and the captured output.
int RunCommand(const char* commandLine);

#endif
