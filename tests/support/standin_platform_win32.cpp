#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "standin_platform.h"
#include "standin_state.h"

std::string OwnCommandLine(int, char**) { return GetCommandLineA(); }

std::string OwnProgramPath() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A length equal to the buffer size means the path was cut short, and gives an empty string.
  return std::string(path, length < sizeof path ? length : 0);
}

void UseBinaryOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string ServiceStateDir() {
  char path[MAX_PATH];
  UINT length = GetWindowsDirectoryA(path, sizeof path);
  // Zero means the call failed; the 32 characters of room keep space for the separator and the
  // file name.
  if (length == 0 || length + 32 > sizeof path) return "";
  std::string file = std::string(path) + "\\" + kServiceStandinDirFile;
  FILE* in = fopen(file.c_str(), "rb");
  if (in == nullptr) return "";
  char line[MAX_PATH] = "";
  if (fgets(line, sizeof line, in) == nullptr) line[0] = '\0';
  fclose(in);
  std::string dir = line;
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
  return dir;
}
