#include <windows.h>

#include <cstdio>

#include "knock_console.h"

namespace {
DWORD savedMode = 0;
}

bool StandardInputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool HideTyping() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!GetConsoleMode(input, &savedMode)) return false;
  DWORD quiet = (savedMode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
  return SetConsoleMode(input, quiet) != 0;
}

// The console does not echo the Enter either, so the new line is written here.
void RestoreTyping() {
  SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedMode);
  fputs("\n", stderr);
}

bool ReadTypedByte(char* c) {
  DWORD got = 0;
  return ReadConsoleA(GetStdHandle(STD_INPUT_HANDLE), c, 1, &got, nullptr) && got == 1;
}
