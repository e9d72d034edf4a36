// The platform part of the knock client: the terminal and name lookup.
#ifndef DADERI_TOOLS_KNOCK_KNOCK_CONSOLE_H
#define DADERI_TOOLS_KNOCK_KNOCK_CONSOLE_H

#include <cstdint>

// True when standard input is a terminal (a console on Windows).
bool StandardInputIsTerminal();
// Switches the terminal's echo off, or back to what it was before; false when
// the terminal refuses.
bool HideTyping();
void RestoreTyping();
// Reads one byte typed at the terminal; false at its end or on an error.
bool ReadTypedByte(char* c);
// The first IPv4 address of host (a name or a dotted address), in host byte
// order; false when there is none. The socket layer must be started.
bool ResolveIPv4(const char* host, uint32_t* address);

#endif
