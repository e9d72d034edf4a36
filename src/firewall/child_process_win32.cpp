#include <windows.h>

#include <cstring>

#include "child_process.h"
#include "system_tools.h"

namespace {

// The full path of a tool below the system directory; 0 or the error number.
DWORD SystemToolFullPath(const char* tool, char* path, size_t size) {
  UINT length = GetSystemDirectoryA(path, static_cast<UINT>(size));
  if (length == 0) return GetLastError();
  size_t toolLength = strlen(tool);
  if (length + 1 + toolLength >= size) return ERROR_FILENAME_EXCED_RANGE;
  path[length] = '\\';
  memcpy(path + length + 1, tool, toolLength + 1);
  return 0;
}

// How long an ended child may take to go; a system that never lets it go
// must not hold the caller for good.
constexpr DWORD kKillWaitMilliseconds = 10000;

// Room for a list with the one attribute below (48 bytes on x64 Windows).
constexpr SIZE_T kAttributeListRoom = 256;

// Names the handles the child may inherit, so that it gets its pipe end and
// standard input and nothing else the program holds open at that moment: not
// the knock socket, not a log or whitelist file being written by the other
// thread. Prepare is false when the system offers no such list.
class InheritedHandles {
 public:
  InheritedHandles(HANDLE output, HANDLE input) {
    handles_[count_++] = output;
    DWORD flags = 0;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && input != output &&
        GetHandleInformation(input, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0)
      handles_[count_++] = input;
  }
  ~InheritedHandles() {
    if (ready_) DeleteProcThreadAttributeList(List());
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  bool Prepare() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0 || size > sizeof room_) return false;
    size = sizeof room_;
    if (!InitializeProcThreadAttributeList(List(), 1, 0, &size)) return false;
    ready_ = true;
    return UpdateProcThreadAttribute(List(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_,
                                     count_ * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST List() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(room_);
  }

 private:
  alignas(16) char room_[kAttributeListRoom];
  HANDLE handles_[2];
  DWORD count_ = 0;
  bool ready_ = false;
};

}  // namespace

bool ChildProcess::MakePipe() {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return false;
  readEnd_.Reset(readEnd);
  writeEnd_.Reset(writeEnd);
  // Only the write end is the child's.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

bool ChildProcess::Start(char* commandLine, unsigned long* error) {
  STARTUPINFOEXA startup;
  memset(&startup, 0, sizeof startup);
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  DWORD creationFlags = CREATE_NO_WINDOW;
  bool piped = PipeInUse();
  InheritedHandles inherited(writeEnd_.get(), GetStdHandle(STD_INPUT_HANDLE));
  if (piped) {
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = writeEnd_.get();
    startup.StartupInfo.hStdError = writeEnd_.get();
    startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // A system without handle lists still starts the tool; the program's own
    // socket and files are made non-inheritable besides.
    if (inherited.Prepare()) {
      startup.StartupInfo.cb = sizeof startup;
      startup.lpAttributeList = inherited.List();
      creationFlags |= EXTENDED_STARTUPINFO_PRESENT;
    }
  }

  // The firewall tools run with the administrator's rights: name the system's
  // own copy, so that no netsh.exe from the current directory or PATH is
  // found instead. The command line itself stays as the caller wrote it.
  char application[MAX_PATH];
  const char* applicationName = nullptr;
  if (const char* tool = SystemToolPath(commandLine)) {
    DWORD failure = SystemToolFullPath(tool, application, sizeof application);
    if (failure != 0) {
      *error = failure;
      Close();
      return false;
    }
    applicationName = application;
  }

  PROCESS_INFORMATION child;
  memset(&child, 0, sizeof child);
  if (!CreateProcessA(applicationName, commandLine, nullptr, nullptr, piped ? TRUE : FALSE,
                      creationFlags, nullptr, nullptr, &startup.StartupInfo, &child)) {
    *error = GetLastError();
    Close();
    return false;
  }
  process_.Reset(child.hProcess);
  thread_.Reset(child.hThread);
  writeEnd_.Close();
  return true;
}

bool ChildProcess::BytesWaiting(uint32_t* count) {
  DWORD waiting = 0;
  if (!PeekNamedPipe(readEnd_.get(), nullptr, 0, nullptr, &waiting, nullptr)) return false;
  *count = waiting;
  return true;
}

uint32_t ChildProcess::Read(char* buffer, uint32_t size) {
  DWORD got = 0;
  if (!ReadFile(readEnd_.get(), buffer, size, &got, nullptr)) return 0;
  return got;
}

ChildWait ChildProcess::Wait(int milliseconds) {
  DWORD limit = milliseconds == kWaitForever ? INFINITE : static_cast<DWORD>(milliseconds);
  switch (WaitForSingleObject(process_.get(), limit)) {
    case WAIT_TIMEOUT:
      return ChildWait::kTimedOut;
    case WAIT_OBJECT_0:
      return ChildWait::kEnded;
    default:
      return ChildWait::kFailed;
  }
}

bool ChildProcess::ExitCode(uint32_t* code) {
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(process_.get(), &exitCode)) return false;
  *code = exitCode;
  return true;
}

// Termination runs on after TerminateProcess returns; the wait sees it done.
void ChildProcess::Kill() {
  if (!process_) return;
  TerminateProcess(process_.get(), 1);
  WaitForSingleObject(process_.get(), kKillWaitMilliseconds);
}

void ChildProcess::Close() {
  thread_.Close();
  process_.Close();
  readEnd_.Close();
  writeEnd_.Close();
}
