#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "standin_platform.h"

std::string OwnCommandLine(int, char**) { return GetCommandLineA(); }

std::string OwnProgramPath() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, length < sizeof path ? length : 0);
}

void UseBinaryOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
