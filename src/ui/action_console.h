// Where the key actions of Devededaza.exe, a program without a console of
// its own on Windows, show what they report: standard output when it is
// already a pipe or a file (kept as it is, never replaced), else the console
// of the process that started the program, when there is one.
#ifndef DADERI_UI_ACTION_CONSOLE_H
#define DADERI_UI_ACTION_CONSOLE_H

#include <string>

// Writes text (LF line ends; CR LF on Windows) there; nothing when there is
// no such place.
void WriteActionConsole(const std::string& text);

#endif
