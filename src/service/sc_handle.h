// A handle of the service manager, closed on every path. Closing it keeps
// GetLastError as it was, so a failure can still be reported after the
// handle has gone.
#ifndef DADERI_SERVICE_SC_HANDLE_H
#define DADERI_SERVICE_SC_HANDLE_H

#include <windows.h>

class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ScHandle() {
    if (handle_ == nullptr) return;
    DWORD error = GetLastError();
    CloseServiceHandle(handle_);
    SetLastError(error);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

#endif
