// The progress of a service start as the service manager sees it: the
// service raises its checkpoint while its start moves on, and whoever waits
// for the start keeps waiting as long as the checkpoint rises within the
// time the service asked for (its wait hint). A long start that keeps moving
// (a long whitelist to restore, one firewall command after the other) is
// then waited for to its end, and a start stuck in one step is given up.
#ifndef DADERI_SERVICE_START_PROGRESS_H
#define DADERI_SERVICE_START_PROGRESS_H

#include <cstdint>

// The service's side: fed a count of the steps the start has done (it only
// ever grows), it says when the checkpoint is to be raised.
class StartProgress {
 public:
  // True when steps have been done since the last call that returned true
  // (or since the start of counting, at begun).
  explicit StartProgress(uint64_t begun) : lastSteps_(begun) {}
  bool Advanced(uint64_t steps);

 private:
  uint64_t lastSteps_;
};

// The waiting side: fed what the service reports, it says whether to wait on.
class StartWatch {
 public:
  // A service that has not raised its checkpoint yet is waited for at least
  // minimumQuietMs, however short its wait hint.
  StartWatch(uint64_t nowMs, uint32_t minimumQuietMs)
      : lastRiseMs_(nowMs), minimumQuietMs_(minimumQuietMs) {}
  // False once the checkpoint has not risen for longer than the wait hint
  // the service gave (or minimumQuietMs, when that is longer).
  bool KeepWaiting(uint32_t checkPoint, uint32_t waitHintMs, uint64_t nowMs);

 private:
  bool seen_ = false;
  uint32_t lastCheckPoint_ = 0;
  uint64_t lastRiseMs_;
  uint32_t minimumQuietMs_;
};

#endif
