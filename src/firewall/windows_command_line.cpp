#include "windows_command_line.h"

namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Appends to the caller's storage; remembers when it ran out of room.
struct Writer {
  char* storage;
  size_t size;
  size_t used;
  bool full;

  void Put(char c) {
    if (used < size) {
      storage[used++] = c;
    } else {
      full = true;
    }
  }
};

// The program name: quotes group, backslashes are plain characters.
const char* ReadProgramName(const char* p, Writer* out) {
  bool quoted = false;
  while (*p != '\0' && (quoted || !IsSpaceOrTab(*p))) {
    if (*p == '"') {
      quoted = !quoted;
    } else {
      out->Put(*p);
    }
    ++p;
  }
  return p;
}

// One later argument: 2n backslashes before a quote give n backslashes and a
// quote that opens or closes a quoted part, 2n+1 give n and a literal quote;
// inside a quoted part a doubled quote stands for one literal quote.
const char* ReadArgument(const char* p, Writer* out) {
  bool quoted = false;
  for (;;) {
    size_t backslashes = 0;
    while (*p == '\\') {
      ++backslashes;
      ++p;
    }
    bool literal = true;
    if (*p == '"') {
      if (backslashes % 2 == 0) {
        if (quoted && p[1] == '"') {
          ++p;
        } else {
          literal = false;
          quoted = !quoted;
        }
      }
      backslashes /= 2;
    }
    for (; backslashes > 0; --backslashes) out->Put('\\');
    if (*p == '\0' || (!quoted && IsSpaceOrTab(*p))) return p;
    if (literal) out->Put(*p);
    ++p;
  }
}

}  // namespace

bool CopyProgramName(const char* commandLine, char* name, size_t size) {
  Writer out = {name, size, 0, false};
  ReadProgramName(commandLine ? commandLine : "", &out);
  out.Put('\0');
  return !out.full;
}

int SplitWindowsCommandLine(const char* commandLine, char* storage, size_t storageSize, char** argv,
                            size_t argvSize) {
  Writer out = {storage, storageSize, 0, false};
  size_t count = 0;
  const char* p = commandLine ? commandLine : "";
  bool first = true;
  for (;;) {
    if (!first) {
      while (IsSpaceOrTab(*p)) ++p;
      if (*p == '\0') break;
    }
    size_t start = out.used;
    p = first ? ReadProgramName(p, &out) : ReadArgument(p, &out);
    out.Put('\0');
    if (out.full || count + 1 >= argvSize) return -1;
    argv[count++] = storage + start;
    first = false;
  }
  argv[count] = nullptr;
  return static_cast<int>(count);
}
