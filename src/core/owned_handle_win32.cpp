/*
 * Closes the handle once; the emptied holder makes later Close calls do nothing.
 */
#include <windows.h>

#include "owned_handle.h"

void OwnedHandle::Close() {
  if (value_ != kNone) {
    CloseHandle(value_);
    value_ = kNone;
  }
}
