// A second writer of one log, as the service beside the window will be:
// appends numbered lines through the log's own append and rolling.
//   log_append_helper LOG_PATH TAG COUNT MAX_BYTES READY_PATH
// Each line reads "[TAG] line N" (N from 0), so that the test can tell every
// writer's lines apart and count them. READY_PATH is created just before the
// first line, so that a test holding the log's lock knows this writer waits.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log_file.h"

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  FILE* ready = fopen(argv[5], "wb");
  if (ready == nullptr) return 4;
  fclose(ready);
  long count = strtol(argv[3], nullptr, 10);
  long long maxBytes = strtoll(argv[4], nullptr, 10);
  char line[256];
  for (long n = 0; n < count; ++n) {
    int length = snprintf(line, sizeof line, "[%s] line %ld\r\n", argv[2], n);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof line) return 3;
    AppendLogLine(argv[1], line, static_cast<size_t>(length), maxBytes);
  }
  return 0;
}
