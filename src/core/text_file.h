// The program's own files: opened so that no child process inherits them,
// written as the Windows C runtime writes text mode (every line feed stored
// as CR LF, identically in both builds), and replaced whole.
#ifndef DADERI_CORE_TEXT_FILE_H
#define DADERI_CORE_TEXT_FILE_H

#include <cstdio>
#include <string>

// fopen in binary mode ("rb", "wb" or "ab"), except that the file is never
// handed on to a child process: a firewall tool started meanwhile by the
// other thread must not keep it open. Null when it failed (see LastFileError).
FILE* OpenPrivateFile(const char* path, const char* mode);

// Reads the whole file at path into *bytes. False, with *bytes empty, when it
// cannot be opened or read (*error the platform's error number) or holds more
// than maxBytes (*error 0).
bool ReadPrivateFile(const char* path, size_t maxBytes, std::string* bytes, unsigned long* error);

// The platform's error number of this thread's last failed file operation:
// errno, or GetLastError on Windows.
unsigned long LastFileError();

// Writes text, turning each "\n" into "\r\n". False when a write failed.
bool WriteTextModeString(FILE* file, const char* text);

// Copies text into buffer the same way, each "\n" as "\r\n", at most
// size - 1 bytes and terminated; returns the number of bytes copied.
size_t CopyInTextMode(char* buffer, size_t size, const char* text);

// Replaces target by source in one step (rename over), so that readers see
// either the old file or the new one. False when it failed.
bool ReplaceFileAtomically(const char* source, const char* target);

// Pushes what was written to file (already flushed from the C library's
// buffer) through to the disk, so a rename that follows cannot reach the disk
// before the content. False when it failed.
bool FlushFileToDisk(FILE* file);

#endif
