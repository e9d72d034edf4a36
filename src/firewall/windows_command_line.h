// Splitting a Windows command line into arguments, as the Microsoft C runtime
// does when it builds argv; the POSIX child-process layer starts its children
// with these arguments so that a command line means the same in both builds.
#ifndef DADERI_FIREWALL_WINDOWS_COMMAND_LINE_H
#define DADERI_FIREWALL_WINDOWS_COMMAND_LINE_H

#include <cstddef>

// Writes the arguments of commandLine, each terminated, into storage and
// pointers to them into argv, followed by a null pointer. The program name
// (the first argument) takes quotes but no backslash escapes; the others
// follow the runtime's backslash and double-quote rules. Returns the number
// of arguments, or -1 when storage or argv is too small.
int SplitWindowsCommandLine(const char* commandLine, char* storage, size_t storageSize, char** argv,
                            size_t argvSize);

// Copies the program name of commandLine, terminated, into name; false when
// it does not fit into size bytes.
bool CopyProgramName(const char* commandLine, char* name, size_t size);

// Room that always suffices for a command line of length characters.
constexpr size_t SplitStorageSize(size_t length) { return length + 2; }
constexpr size_t SplitArgvSize(size_t length) { return length / 2 + 3; }

#endif
