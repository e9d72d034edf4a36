// The one place where tests reach into the program: the clock, the operator's
// answers to message boxes, the delivery of log lines to the window, the
// time a firewall tool is given and the bound of the failure table. The
// window installs its message boxes and its log pane here when it is created,
// so this layer knows nothing of windows.
#ifndef DADERI_CORE_SEAMS_H
#define DADERI_CORE_SEAMS_H

#include <cstddef>
#include <cstdint>

// Unix time, whole seconds, signed 64-bit, so that nothing breaks in 2038;
// all differences are signed.
typedef int64_t TimeValue;

// Message box styles and answers, with the values of the Win32 MB_ and ID
// constants so that the Windows build hands them to MessageBoxA unchanged.
enum : unsigned {
  kBoxOk = 0x0,
  kBoxYesNo = 0x4,
  kBoxIconError = 0x10,
  kBoxIconQuestion = 0x20,
  kBoxIconWarning = 0x30,
  kBoxIconInformation = 0x40,
  kBoxDefaultButton2 = 0x100,
};
enum : int { kAnswerOk = 1, kAnswerYes = 6, kAnswerNo = 7 };

struct SeamTable {
  // Current Unix time.
  TimeValue (*now)();
  // Shows a box with the caption "Devededaza" and returns the operator's
  // answer.
  int (*askOperator)(const char* text, unsigned style);
  // Hands one finished window line ("[stamp] message\r\n") to the log pane.
  void (*deliverLogLine)(const char* windowLine);
  // Seconds a firewall tool may run before it is ended (the real one: 120).
  int32_t commandTimeLimitSeconds;
  // The most failure records held at once (kMaxFailRecords); a value rather
  // than a function, since it is read on every new record and tests only
  // ever make it smaller.
  size_t maxFailRecords;
};

// About 110 MB of records: a flood from more senders than this (forged
// addresses cost an attacker nothing) cannot make the table grow further.
constexpr size_t kMaxFailRecords = 1000000;

// Until a window installs its own handlers there is nobody to ask and no log
// pane; tests swap single entries and put back what they found.
extern SeamTable seams;

// The defaults.
TimeValue SystemTime();
// Refuses every question (No), acknowledges every notice (OK).
int NobodyToAsk(const char* text, unsigned style);
void NoLogPane(const char* windowLine);
constexpr int32_t kCommandTimeLimitSeconds = 120;

inline TimeValue CurrentTime() { return seams.now(); }
inline int AskOperator(const char* text, unsigned style) {
  return seams.askOperator(text, style);
}

#endif
