// Follows a log file that another process appends to and rolls over to
// "<name>.1", the way the window follows the Windows service's "Daderi.log".
#ifndef DADERI_CORE_LOG_FOLLOWER_H
#define DADERI_CORE_LOG_FOLLOWER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared_file.h"

struct LogFollower {
  char path[260];
  uint64_t offset;        // of the first byte not yet handed out
  FileIdentity identity;  // of the file that offset belongs to
  // Its first bytes too: a file system may give a new file the number of one
  // just removed, but not its first stamped line.
  char head[64];
  size_t headLength;
  bool known;             // false until a file was seen at path
};

// Begins at the current end of the file, or at its beginning once it comes
// into being; what the log held before is not handed out.
void StartFollowing(LogFollower* follower, const char* path);

// The complete lines added since the last call, line ends included, at most
// about maxBytes of them (the rest comes next time). When the file was rolled
// over meanwhile, the unread rest of "<path>.1" comes first, then the new
// file from its beginning; a file that shrank in place is read again from its
// beginning. A line still being written is left for a later call.
std::string ReadNewLogLines(LogFollower* follower, size_t maxBytes);

#endif
