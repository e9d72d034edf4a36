/*
 * Switches terminal echo off and back through termios; HideTyping saves the settings it finds,
 * which RestoreTyping writes back.
 */
#include <termios.h>
#include <unistd.h>

#include "knock_console.h"

namespace {
termios savedTerminal;
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool HideTyping() {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  termios quiet = savedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;  // the Enter still moves to a new line
  return tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

// Writes back whatever HideTyping last read, so call it only after HideTyping.
void RestoreTyping() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal); }

bool ReadTypedByte(char* c) { return read(STDIN_FILENO, c, 1) == 1; }
