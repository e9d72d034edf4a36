// The command line of Devededaza.exe.
#ifndef DADERI_UI_PROGRAM_OPTIONS_H
#define DADERI_UI_PROGRAM_OPTIONS_H

#include <string>

struct ProgramOptions {
  bool start = false;   // --start: press Start once the window is up
  std::string unknown;  // the first argument that is no option of the program
};

// Reads the arguments after the program name (WinMain's command line),
// separated by blanks.
ProgramOptions ParseProgramOptions(const char* commandLine);

#endif
