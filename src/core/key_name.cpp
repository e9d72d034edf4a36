/*
 * Checks the name's length bounds, then each byte against lower-case letters, digits and the three
 * allowed marks.
 */
#include "key_name.h"

bool IsKeyName(const char* text, size_t length) {
  if (text == nullptr || length == 0 || length > kMostKeyNameChars) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                   c == '-';
    if (!allowed) return false;
  }
  return true;
}
