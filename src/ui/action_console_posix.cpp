/*
 * Writes key-action reports to standard output and flushes them at once.
 */
#include <cstdio>

#include "action_console.h"

void WriteActionConsole(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}
