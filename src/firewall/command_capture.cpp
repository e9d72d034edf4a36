/*
 * Fills a fixed, always terminated output buffer: ClearCapture empties it, and AppendToCapture
 * adds whatever still fits.
 */
#include "command_capture.h"

#include <cstring>

void ClearCapture(CommandCapture* capture) {
  capture->count = 0;
  capture->bytes[0] = '\0';
}

void AppendToCapture(CommandCapture* capture, const char* chunk, uint32_t size) {
  const uint32_t room = sizeof capture->bytes - 1;
  if (capture->count >= room) return;
  // With count at 32760, only 7 bytes remain, so a 20-byte chunk adds just 7.
  uint32_t taken = size < room - capture->count ? size : room - capture->count;
  memcpy(capture->bytes + capture->count, chunk, taken);
  capture->count += taken;
  capture->bytes[capture->count] = '\0';
}
