/*
 * Installs the defaults in the seam table: system clock, refusing answers and a silent log pane.
 */
#include "seams.h"

#include <ctime>

SeamTable seams = {SystemTime, NobodyToAsk, NoLogPane, kCommandTimeLimitSeconds, kMaxFailRecords};

TimeValue SystemTime() { return static_cast<TimeValue>(time(nullptr)); }

int NobodyToAsk(const char*, unsigned style) {
  return (style & kBoxYesNo) ? kAnswerNo : kAnswerOk;
}

void NoLogPane(const char*) {}
