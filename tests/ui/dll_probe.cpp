// A DLL that leaves the file "probe-loaded.txt" beside itself when a process
// loads it, so that a test sees from outside whether a program loaded it.
#include <windows.h>

#include <cstring>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(instance, path, sizeof path);
  char* slash = length > 0 && length < sizeof path ? strrchr(path, '\\') : nullptr;
  const char kMarker[] = "probe-loaded.txt";
  if (slash == nullptr || static_cast<size_t>(slash + 1 - path) + sizeof kMarker > sizeof path)
    return TRUE;
  memcpy(slash + 1, kMarker, sizeof kMarker);
  HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  return TRUE;
}
