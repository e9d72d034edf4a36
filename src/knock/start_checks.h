// The checks a start of the knock service must pass, shared by the window,
// which shows a refusal in a warning box, and the Windows service, which
// writes it to the log and stops with the refusal's exit code.
#ifndef DADERI_KNOCK_START_CHECKS_H
#define DADERI_KNOCK_START_CHECKS_H

#include <cstddef>
#include <cstdint>

#include "settings.h"

// The texts of the refusals.
extern const char kOpenPasswordTooShortText[];
extern const char kClosePasswordTooShortText[];
extern const char kPasswordsEqualText[];
extern const char kBuiltInOpenPasswordText[];
extern const char kBuiltInClosePasswordText[];
extern const char kAdmitPortsBadText[];
// The question before a start with the strict switch on.
extern const char kStrictModeQuestion[];

struct StartRefusal {
  const char* text;
  // The service-specific exit code the Windows service stops with.
  uint32_t serviceExitCode;
};

// The first check that the settings fail, or null when they may start.
const StartRefusal* RefuseStart(const SettingsRecord& settings);

// The refusal's text on one line, for the log: every run of line ends
// becomes one blank. Cut to size - 1 characters.
void RefusalOnOneLine(const StartRefusal& refusal, char* line, size_t size);

// Logs "<what>: <the refusal on one line>", for example "Start refused: ...".
void LogRefusal(const char* what, const StartRefusal& refusal);

#endif
