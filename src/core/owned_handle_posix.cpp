/*
 * Closes the descriptor once; the emptied holder makes later calls do nothing.
 */
#include <unistd.h>

#include "owned_handle.h"

void OwnedHandle::Close() {
  if (value_ != kNone) {
    close(value_);
    value_ = kNone;
  }
}
