#include <unistd.h>

#include <cstdlib>

#include "standin_platform.h"

namespace {

// Quotes one argument so that the Windows rules give it back unchanged.
std::string Quote(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

}  // namespace

// The command runner hands its children the text in DADERI_COMMAND_LINE;
// started some other way the stand-in rebuilds it from its arguments.
std::string OwnCommandLine(int argc, char** argv) {
  if (const char* text = getenv("DADERI_COMMAND_LINE")) return text;
  std::string line;
  for (int i = 0; i < argc; ++i) line += (i ? " " : "") + Quote(argv[i]);
  return line;
}

std::string OwnProgramPath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return std::string(path, length > 0 && length < static_cast<ssize_t>(sizeof path) ? length : 0);
}

void UseBinaryOutput() {}

std::string ServiceStateDir() { return ""; }
