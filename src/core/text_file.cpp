#include "text_file.h"

#include <cstring>

bool WriteTextModeString(FILE* file, const char* text) {
  bool ok = true;
  while (*text) {
    const char* newline = strchr(text, '\n');
    size_t run = newline ? static_cast<size_t>(newline - text) : strlen(text);
    if (run && fwrite(text, 1, run, file) != run) ok = false;
    if (!newline) break;
    if (fwrite("\r\n", 1, 2, file) != 2) ok = false;
    text = newline + 1;
  }
  return ok;
}
