// A trial start: with TrialMinutes on, a Start that changes the firewall's
// default policy or applies Strict first records how the firewall profiles
// stood, and puts them back by itself unless an Open knock is admitted in
// time. The record is kept in memory and in "Daderi_trial.txt"; a later run,
// of the same process or of one started after a restart or a reboot, takes
// over a record that is still open instead of recording the state that the
// earlier run left behind. Worker thread.
#ifndef DADERI_KNOCK_TRIAL_START_H
#define DADERI_KNOCK_TRIAL_START_H

#include "seams.h"

enum class TrialPreparation {
  kNone,      // no trial this run; the baseline runs as usual
  kRecorded,  // the profiles are recorded; the baseline runs, then StartTrialClock
  kRefused,   // the profiles could not be recorded (logged): no default policy, no Strict
};

// Before the baseline: records the profiles when this Start is a trial.
TrialPreparation PrepareTrial();
// After the baseline of a recorded trial: the time starts, and the start line
// is logged.
void StartTrialClock();
// An admitted Open knock, plain or signed: confirms a running trial.
void ConfirmTrial(const char* sender);
// The worker's once-per-second turn: a trial past its time undoes Strict,
// puts the profiles back and ends.
void EndTrialIfDue(TimeValue now);

// True while a trial waits for its confirmation; for tests.
bool TrialRunning();
// Drops any trial without touching the firewall; for tests.
void ForgetTrial();

#endif
