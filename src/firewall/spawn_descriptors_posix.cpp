/*
 * Adds close actions to a posix_spawn action list so that a child keeps no descriptor from lowest
 * up. AddClosingFrom uses glibc's closefrom action from version 2.34 on. Otherwise it uses
 * AddClosingOfOpenDescriptors, which reads /proc/self/fd, or falls back to AddClosingBelowLimit
 * when that directory cannot be opened.
 */
#include "spawn_descriptors_posix.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Without /proc: every number up to the limit, but not millions of actions.
constexpr long kMostDescriptorsWithoutProc = 65536;

int AddClosingBelowLimit(posix_spawn_file_actions_t* actions, int lowest) {
  long limit = sysconf(_SC_OPEN_MAX);
  // A negative (indeterminate) limit, or one above 65536, is held to 65536.
  if (limit < 0 || limit > kMostDescriptorsWithoutProc) limit = kMostDescriptorsWithoutProc;
  for (long fd = lowest; fd < limit; ++fd) {
    int error = posix_spawn_file_actions_addclose(actions, static_cast<int>(fd));
    // EBADF for an unusable number is skipped; any other error stops the loop and is returned.
    if (error != 0 && error != EBADF) return error;
  }
  return 0;
}

}  // namespace

int AddClosingOfOpenDescriptors(posix_spawn_file_actions_t* actions, int lowest) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return AddClosingBelowLimit(actions, lowest);
  // The listing's own descriptor appears among the entries but is closed by closedir, so it gets
  // no action.
  int own = dirfd(dir);
  int error = 0;
  while (struct dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long fd = strtol(entry->d_name, &end, 10);
    // "." and ".." leave strtol consuming nothing, so they are skipped along with any non-numeric
    // name.
    if (end == entry->d_name || *end != '\0' || fd < lowest || fd == own) continue;
    error = posix_spawn_file_actions_addclose(actions, static_cast<int>(fd));
    // A descriptor beyond the limit cannot be named in an action, nor inherited.
    if (error == EBADF) error = 0;
    if (error != 0) break;
  }
  closedir(dir);
  return error;
}

int AddClosingFrom(posix_spawn_file_actions_t* actions, int lowest) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  return posix_spawn_file_actions_addclosefrom_np(actions, lowest);
#else
  return AddClosingOfOpenDescriptors(actions, lowest);
#endif
}
