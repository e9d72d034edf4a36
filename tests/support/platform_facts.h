// What the platform itself answers, for the tests that check the program
// hands it on unchanged: error numbers and whether a file is inherited.
#ifndef DADERI_TESTS_SUPPORT_PLATFORM_FACTS_H
#define DADERI_TESTS_SUPPORT_PLATFORM_FACTS_H

#include <cstdio>

// The error number (errno, GetLastError) for opening a directory as a file
// to write, and for opening a file that does not exist.
unsigned long ErrorOpeningADirectoryToWrite();
unsigned long ErrorOpeningAMissingFile();

// True when a child process started with inheritance would get the file.
bool ChildrenInherit(FILE* file);

#endif
