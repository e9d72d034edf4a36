/*
 * The POSIX side of the platform services: the executable's path from /proc/self/exe, local time
 * through localtime_r, and a copy that creates its target exclusively and removes it again when
 * any later step fails.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "owned_handle.h"
#include "platform.h"

void GetExecutablePath(char* buffer, size_t size) {
  if (size == 0) return;
  // readlink adds no terminator and cuts a longer path to size - 1 bytes; on failure it returns
  // -1, which leaves the empty text.
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  buffer[n > 0 ? n : 0] = '\0';
}

bool ToLocalTime(time_t t, struct tm* out) { return localtime_r(&t, out) != nullptr; }

namespace {

bool CopyBytes(int from, int to) {
  char chunk[4096];
  for (;;) {
    ssize_t got = read(from, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Loops until every byte read is written, since write may take only part of what it is given.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, chunk + done, static_cast<size_t>(got - done));
      if (put < 0 && errno != EINTR) return false;
      if (put > 0) done += put;
    }
  }
}

}  // namespace

CopyOutcome CopyFileIfAbsent(const char* source, const char* target, unsigned long* error) {
  OwnedHandle from(open(source, O_RDONLY | O_CLOEXEC));
  if (!from) {
    *error = static_cast<unsigned long>(errno);
    return CopyOutcome::kFailed;
  }
  // O_EXCL makes the open fail with EEXIST when the target exists, decided in the same step that
  // would create it.
  int to = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0) {
    if (errno == EEXIST) return CopyOutcome::kTargetExists;
    *error = static_cast<unsigned long>(errno);
    return CopyOutcome::kFailed;
  }
  bool copied = CopyBytes(from.get(), to);
  int failure = errno;
  // Closed by hand: a failed close means the copy may not be whole.
  if (close(to) != 0 && copied) {
    copied = false;
    failure = errno;
  }
  if (copied) return CopyOutcome::kCopied;
  unlink(target);
  *error = static_cast<unsigned long>(failure);
  return CopyOutcome::kFailed;
}
