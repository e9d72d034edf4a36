#include "program_options.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

ProgramOptions ParseProgramOptions(const char* commandLine) {
  ProgramOptions options;
  const char* p = commandLine ? commandLine : "";
  while (*p != '\0') {
    while (IsSeparator(*p)) ++p;
    const char* begin = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    std::string argument(begin, p);
    if (argument.empty()) break;
    if (argument == "--start") {
      options.start = true;
    } else if (options.unknown.empty()) {
      options.unknown = argument;
    }
  }
  return options;
}
