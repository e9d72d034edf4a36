#include "access_state.h"

std::mutex accessLock;
