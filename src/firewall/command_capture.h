// What a command wrote to its output streams, as far as the runner keeps it.
#ifndef DADERI_FIREWALL_COMMAND_CAPTURE_H
#define DADERI_FIREWALL_COMMAND_CAPTURE_H

#include <cstdint>

// The first 32767 bytes of a command's output, always terminated.
struct CommandCapture {
  char bytes[32768];
  uint32_t count;
};

void ClearCapture(CommandCapture* capture);

// Appends as much of a chunk as still fits; the rest is dropped.
void AppendToCapture(CommandCapture* capture, const char* chunk, uint32_t size);

#endif
