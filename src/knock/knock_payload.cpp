/*
 * Turns a received datagram into terminated text without trailing CR, LF, blanks or tabs, and
 * compares a text with the open and close passwords of the settings in force.
 */
#include "knock_payload.h"

#include <cstring>

#include "settings.h"

bool DecodeKnockPayload(const char* source, int32_t length, char* target, int32_t size) {
  if (target == nullptr || size <= 0) return false;
  target[0] = '\0';
  // The terminator must fit: with size 8, at most 7 bytes are taken. A refused datagram leaves
  // target empty.
  if (length <= 0 || length >= size || source == nullptr) return false;
  memcpy(target, source, static_cast<size_t>(length));
  target[length] = '\0';
  // Works back from the end of the datagram, so a zero byte stops the cut.
  int32_t end = length;
  while (end > 0) {
    char last = target[end - 1];
    if (last != '\r' && last != '\n' && last != ' ' && last != '\t') break;
    target[--end] = '\0';
  }
  return true;
}

bool IsOpenPassword(const char* text) {
  if (text == nullptr) return false;
  SettingsRecord s = SnapshotSettings();
  return strcmp(text, s.Password) == 0;
}

bool IsClosePassword(const char* text) {
  if (text == nullptr) return false;
  SettingsRecord s = SnapshotSettings();
  return strcmp(text, s.ClosePassword) == 0;
}
