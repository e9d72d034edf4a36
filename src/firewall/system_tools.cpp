/*
 * Maps the program named first on a command line to a fixed path of netsh or PowerShell below the
 * system directory, by taking the name with CopyProgramName and looking it up in the table without
 * regard to case.
 */
#include "system_tools.h"

#include "windows_command_line.h"

namespace {

struct SystemTool {
  const char* name;
  const char* path;
};

const SystemTool kSystemTools[] = {
    {"netsh", "netsh.exe"},
    {"netsh.exe", "netsh.exe"},
    {"powershell", "WindowsPowerShell\\v1.0\\powershell.exe"},
    {"powershell.exe", "WindowsPowerShell\\v1.0\\powershell.exe"},
};

// Folds only ASCII A to Z; the texts are equal only when both end together, so "netsh2" never
// matches "netsh".
bool SameTextIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

const char* SystemToolPath(const char* commandLine) {
  // Only the program name matters, and every tool name is short.
  char program[32];
  if (!CopyProgramName(commandLine, program, sizeof program)) return nullptr;
  for (const SystemTool& tool : kSystemTools)
    if (SameTextIgnoringCase(program, tool.name)) return tool.path;
  return nullptr;
}
