/*
 * Holds the one mutex that AccessLock hands to every caller.
 */
#include "access_state.h"

namespace {

std::mutex accessLock;

}  // namespace

std::mutex& AccessLock() { return accessLock; }
