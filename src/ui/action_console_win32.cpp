#include <windows.h>

#include "action_console.h"
#include "owned_handle.h"

namespace {

bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void WriteAll(HANDLE handle, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(text.size() - done < 65536 ? text.size() - done : 65536);
    if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

}  // namespace

void WriteActionConsole(const std::string& text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // A pipe or a file the starter handed over is where the text goes; taking
  // the console instead would lose it for a script that reads the output.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (Usable(out)) {
    WriteAll(out, crlf);
    return;
  }
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // The console's screen buffer is a device, not a file: nothing is written
  // to disk, so the data files' opener and access list have no part here.
  HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    OwnedHandle owned(console);
    WriteAll(console, crlf);
  }
  FreeConsole();
}
