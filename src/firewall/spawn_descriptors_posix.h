// Which of the program's descriptors a child started with posix_spawn keeps:
// only its standard input, output and error.
#ifndef DADERI_FIREWALL_SPAWN_DESCRIPTORS_POSIX_H
#define DADERI_FIREWALL_SPAWN_DESCRIPTORS_POSIX_H

#include <spawn.h>

// Adds to actions the closing, in the child, of every descriptor from lowest
// up: one closefrom action where the C library offers it, otherwise
// AddClosingOfOpenDescriptors. Returns 0 or the error number.
int AddClosingFrom(posix_spawn_file_actions_t* actions, int lowest);

// The way without closefrom: one close action for each descriptor from
// lowest up that is open now (read from /proc/self/fd, or else every number
// below the descriptor limit). A descriptor another thread opens after this
// call is not covered, which is why the program opens all of its own
// close-on-exec as well. Returns 0 or the error number.
int AddClosingOfOpenDescriptors(posix_spawn_file_actions_t* actions, int lowest);

#endif
