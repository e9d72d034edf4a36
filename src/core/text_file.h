// Text files as the Windows C runtime writes them in text mode: every line
// feed is stored as CR LF, identically in both builds.
#ifndef DADERI_CORE_TEXT_FILE_H
#define DADERI_CORE_TEXT_FILE_H

#include <cstdio>

// Writes text, turning each "\n" into "\r\n". False when a write failed.
bool WriteTextModeString(FILE* file, const char* text);

// Replaces target by source in one step (rename over), so that readers see
// either the old file or the new one. False when it failed.
bool ReplaceFileAtomically(const char* source, const char* target);

#endif
