#include <ctime>

#include "seams.h"

TimeValue SystemTime() { return static_cast<TimeValue>(time(nullptr)); }

// There is no window and nobody to ask outside Windows: refuse every question.
int ShowOperatorBox(const char*, unsigned style) {
  return (style & kBoxYesNo) ? kAnswerNo : kAnswerOk;
}

void PostLogLineToWindow(const char*) {}
