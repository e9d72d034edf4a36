/*
 * Writes and copies text with each line feed as CR LF, and reads a whole private file under a byte
 * cap.
 */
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

size_t CopyInTextMode(char* buffer, size_t size, const char* text) {
  if (buffer == nullptr || size == 0) return 0;
  size_t used = 0;
  for (; *text && used + 1 < size; ++text) {
    if (*text == '\n') {
      // A newline needs two bytes plus the terminator, so a CR LF pair is never split: with size
      // 4, "a\nb" copies "a\r\n" and returns 3.
      if (used + 2 >= size) break;
      buffer[used++] = '\r';
    }
    buffer[used++] = *text;
  }
  buffer[used] = '\0';
  return used;
}

bool ReadPrivateFile(const char* path, size_t maxBytes, std::string* bytes, unsigned long* error) {
  bytes->clear();
  *error = 0;
  FILE* file = OpenPrivateFile(path, "rb");
  if (file == nullptr) {
    *error = LastFileError();
    return false;
  }
  char chunk[4096];
  size_t got;
  bool tooLarge = false;
  while (!tooLarge && (got = fread(chunk, 1, sizeof chunk, file)) > 0) {
    // bytes never exceeds maxBytes, so this subtraction cannot wrap.
    tooLarge = got > maxBytes - bytes->size();
    if (!tooLarge) bytes->append(chunk, got);
  }
  bool failed = ferror(file) != 0;
  if (failed) *error = LastFileError();
  fclose(file);
  if (!tooLarge && !failed) return true;
  bytes->clear();
  return false;
}
