#include "window_driver.h"

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Sent messages wait at most this long: a program busy in a firewall command
// does not answer, and the test must not hang on it.
constexpr UINT kSendTimeoutMs = 5000;

struct WindowSearch {
  DWORD processId;
  const char* className;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  if (strcmp(name, search->className) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

std::string WindowText(HWND window) {
  if (window == nullptr) return "";
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length)) {
    return "";
  }
  std::string text(length + 1, '\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    return "";
  }
  text.resize(copied);
  return text;
}

LRESULT SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &result)) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

HWND FindProcessWindow(DWORD processId, const char* className) {
  WindowSearch search = {processId, className, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

ProgramProcess::~ProgramProcess() {
  if (process_ != nullptr) {
    if (Running()) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 10000);
    }
    CloseHandle(process_);
  }
  if (job_ != nullptr) CloseHandle(job_);
}

bool ProgramProcess::Start(const std::string& executable, const std::string& directory,
                           const std::string& arguments, HANDLE output) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION info = {};
  std::string commandLine = "\"" + executable + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  job_ = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job_ != nullptr) {
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  if (!CreateProcessA(executable.c_str(), &commandLine[0], nullptr, nullptr, output != nullptr,
                      CREATE_SUSPENDED, nullptr, directory.c_str(), &startup, &info)) {
    fprintf(stderr, "CreateProcess failed, error=%lu\n", GetLastError());
    return false;
  }
  if (job_ != nullptr) AssignProcessToJobObject(job_, info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  return true;
}

bool ProgramProcess::WaitForMainWindow(int timeoutMs) {
  return WaitUntil(
      [this] {
        window_ = FindProcessWindow(processId_, "Daderi_GUI_Class");
        return window_ != nullptr || !Running();
      },
      timeoutMs) &&
         window_ != nullptr;
}

bool ProgramProcess::WaitForExit(int timeoutMs, DWORD* exitCode) {
  if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(process_, exitCode) != 0;
}

bool ProgramProcess::Running() const {
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

HWND Control(HWND window, int id) { return GetDlgItem(window, id); }

std::string ControlText(HWND window, int id) { return WindowText(Control(window, id)); }

bool SetControlText(HWND window, int id, const std::string& text) {
  return SendBounded(Control(window, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) ==
         TRUE;
}

bool IsChecked(HWND window, int id) {
  return SendBounded(Control(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool SetChecked(HWND window, int id, bool checked) {
  return SendBounded(Control(window, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED,
                     0) == 0;
}

void Click(HWND window, int id) {
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(Control(window, id)));
}

void RequestClose(HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }

MessageBoxView WaitForMessageBox(DWORD processId, HWND answered, int timeoutMs) {
  MessageBoxView view;
  WaitUntil(
      [&] {
        view.box = FindProcessWindow(processId, "#32770");
        if (view.box == answered) view.box = nullptr;
        return view.box != nullptr;
      },
      timeoutMs);
  if (view.box == nullptr) return view;
  view.caption = WindowText(view.box);
  // The message text of a message box is the static control with id 0xFFFF.
  view.text = WindowText(GetDlgItem(view.box, 0xFFFF));
  return view;
}

void Answer(const MessageBoxView& box, int buttonId) {
  PostMessageA(box.box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box.box, buttonId)));
}

bool HasButton(const MessageBoxView& box, int buttonId) {
  return GetDlgItem(box.box, buttonId) != nullptr;
}

namespace {

// A structure and a text buffer in the other process's memory: list view
// messages carry pointers, which must be valid where the control lives.
class RemoteBlock {
 public:
  static constexpr size_t kTextSize = 260;
  RemoteBlock(HANDLE process, size_t structSize) : process_(process), structSize_(structSize) {
    base_ = static_cast<char*>(VirtualAllocEx(process, nullptr, structSize + kTextSize,
                                              MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~RemoteBlock() {
    if (base_ != nullptr) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  bool ok() const { return base_ != nullptr; }
  char* text() const { return base_ + structSize_; }
  LPARAM address() const { return reinterpret_cast<LPARAM>(base_); }
  // Places the structure, sends the message, and reads back the text.
  std::string Ask(HWND window, UINT message, WPARAM wParam, const void* structure) {
    char result[kTextSize] = "";
    if (WriteProcessMemory(process_, base_, structure, structSize_, nullptr) &&
        SendBounded(window, message, wParam, address()) >= 0) {
      ReadProcessMemory(process_, text(), result, sizeof result, nullptr);
    }
    result[kTextSize - 1] = '\0';
    return result;
  }

 private:
  HANDLE process_;
  size_t structSize_;
  char* base_;
};

}  // namespace

std::vector<std::vector<std::string>> ListViewRows(HANDLE process, HWND listView, int columns) {
  std::vector<std::vector<std::string>> rows;
  LRESULT count = SendBounded(listView, LVM_GETITEMCOUNT, 0, 0);
  RemoteBlock remote(process, sizeof(LVITEMA));
  if (count <= 0 || !remote.ok()) return rows;
  for (int row = 0; row < count; row++) {
    std::vector<std::string> cells;
    for (int column = 0; column < columns; column++) {
      LVITEMA item = {};
      item.mask = LVIF_TEXT;
      item.iItem = row;
      item.iSubItem = column;
      item.pszText = remote.text();
      item.cchTextMax = RemoteBlock::kTextSize;
      cells.push_back(remote.Ask(listView, LVM_GETITEMTEXTA, row, &item));
    }
    rows.push_back(cells);
  }
  return rows;
}

std::vector<ListViewColumn> ListViewColumns(HANDLE process, HWND listView) {
  std::vector<ListViewColumn> columns;
  HWND header = reinterpret_cast<HWND>(SendBounded(listView, LVM_GETHEADER, 0, 0));
  LRESULT count = SendBounded(header, HDM_GETITEMCOUNT, 0, 0);
  RemoteBlock remote(process, sizeof(LVCOLUMNA));
  if (count <= 0 || !remote.ok()) return columns;
  for (int i = 0; i < count; i++) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT;
    column.pszText = remote.text();
    column.cchTextMax = RemoteBlock::kTextSize;
    std::string title = remote.Ask(listView, LVM_GETCOLUMNA, i, &column);
    int width = static_cast<int>(SendBounded(listView, LVM_GETCOLUMNWIDTH, i, 0));
    columns.push_back({title, width});
  }
  return columns;
}

int ListViewTextWidth(HANDLE process, HWND listView, const std::string& text) {
  RemoteBlock remote(process, text.size() + 1);
  if (!remote.ok() || text.size() >= RemoteBlock::kTextSize) return 0;
  if (!WriteProcessMemory(process, reinterpret_cast<void*>(remote.address()), text.c_str(),
                          text.size() + 1, nullptr))
    return 0;
  LRESULT width = SendBounded(listView, LVM_GETSTRINGWIDTHA, 0, remote.address());
  return width > 0 ? static_cast<int>(width) : 0;
}

// Kernel32 lies at the same address in every process of the session, so the
// address of LoadLibraryA here is its address there.
bool LoadLibraryInProcess(HANDLE process, const std::string& library, int timeoutMs) {
  void* name = VirtualAllocEx(process, nullptr, library.size() + 1, MEM_COMMIT | MEM_RESERVE,
                              PAGE_READWRITE);
  if (name == nullptr) return false;
  bool ended = false;
  FARPROC load = GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA");
  if (load != nullptr &&
      WriteProcessMemory(process, name, library.c_str(), library.size() + 1, nullptr)) {
    HANDLE thread = CreateRemoteThread(process, nullptr, 0,
                                       reinterpret_cast<LPTHREAD_START_ROUTINE>(
                                           reinterpret_cast<void*>(load)),
                                       name, 0, nullptr);
    if (thread != nullptr) {
      ended = WaitForSingleObject(thread, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
      CloseHandle(thread);
    }
  }
  if (ended) VirtualFreeEx(process, name, 0, MEM_RELEASE);
  return ended;
}
