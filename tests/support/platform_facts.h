// What the platform itself answers, for the tests that check the program
// hands it on unchanged: error numbers and whether a file is inherited.
#ifndef DADERI_TESTS_SUPPORT_PLATFORM_FACTS_H
#define DADERI_TESTS_SUPPORT_PLATFORM_FACTS_H

#include <cstdio>
#include <string>

// The error number (errno, GetLastError) for opening a directory as a file
// to write, and for opening a file that does not exist.
unsigned long ErrorOpeningADirectoryToWrite();
unsigned long ErrorOpeningAMissingFile();

// True when a child process started with inheritance would get the file.
bool ChildrenInherit(FILE* file);

// A file's permission bits (0600, ...) where the platform has them; -1 on
// Windows, where its access list takes their place, and when it cannot be
// read.
int FilePermissionBits(const std::string& path);
// Sets them; false where the platform has none or it failed.
bool SetFilePermissionBits(const std::string& path, int bits);

#endif
