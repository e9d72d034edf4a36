// The platform part of the knock client: the terminal.
#ifndef DADERI_TOOLS_KNOCK_KNOCK_CONSOLE_H
#define DADERI_TOOLS_KNOCK_KNOCK_CONSOLE_H

// True when standard input is a terminal (a console on Windows).
bool StandardInputIsTerminal();
// Switches the terminal's echo off, or back to what it was before; false when
// the terminal refuses.
bool HideTyping();
void RestoreTyping();
// Reads one byte typed at the terminal; false at its end or on an error.
bool ReadTypedByte(char* c);

#endif
