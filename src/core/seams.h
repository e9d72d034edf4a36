// The one place where tests reach into the program: the clock, the operator's
// answers to message boxes and the delivery of log lines to the window.
#ifndef DADERI_CORE_SEAMS_H
#define DADERI_CORE_SEAMS_H

#include <cstdint>

// Unix time, whole seconds, signed 32-bit; all differences are signed.
typedef int32_t TimeValue;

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
  // Shows a box with the caption "Devededaza" owned by the main window and
  // returns the operator's answer.
  int (*askOperator)(const char* text, unsigned style);
  // Hands one finished window line ("[stamp] message\r\n") to the log pane.
  void (*deliverLogLine)(const char* windowLine);
};

// Defaults are the real implementations; tests swap single entries.
extern SeamTable seams;

// The real implementations, kept so that tests can restore them.
TimeValue SystemTime();
int ShowOperatorBox(const char* text, unsigned style);
void PostLogLineToWindow(const char* windowLine);

inline TimeValue CurrentTime() { return seams.now(); }
inline int AskOperator(const char* text, unsigned style) {
  return seams.askOperator(text, style);
}

#endif
