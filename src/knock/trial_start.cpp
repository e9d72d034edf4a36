#include "trial_start.h"

#include <mutex>

#include "event_log.h"
#include "firewall_profiles.h"
#include "given_up.h"
#include "settings.h"
#include "settings_fields.h"
#include "strict_undo.h"
#include "trial_file.h"

namespace {

struct Trial {
  bool recorded = false;  // the profiles as they stood before the first trial Start
  bool running = false;   // its time has started and no Open knock has come
  bool strict = false;    // a trial Start applied Strict
  ProfileRecord record{};
  TimeValue deadline = 0;
};

// Guards the trial; never held while a firewall command runs.
std::mutex trialLock;
Trial trial;

bool LocksDown(const SettingsRecord& s) {
  return s.SetDefaultBlockPolicy != 0 || s.StrictDisableOldInboundRules != 0;
}

}  // namespace

namespace {

Trial CurrentTrial() {
  std::lock_guard<std::mutex> hold(trialLock);
  return trial;
}

// The record an earlier process left of a trial it did not live to end: the
// firewall now is what that trial's Start made of it, so its record is the
// one to go back to.
bool TakeOverLeftRecord(const SettingsRecord& s) {
  bool strict = false;
  ProfileRecord record;
  if (!LoadTrialRecord(&strict, &record)) return false;
  LogEvent("Trial record of an earlier start found: the firewall goes back to how it was "
           "before that start.");
  std::lock_guard<std::mutex> hold(trialLock);
  trial = Trial();
  trial.recorded = true;
  trial.strict = strict || s.StrictDisableOldInboundRules != 0;
  trial.record = record;
  return true;
}

}  // namespace

TrialPreparation PrepareTrial() {
  const SettingsRecord s = SnapshotSettings();
  const bool wanted = BoundedNumberOf(&SettingsRecord::TrialMinutes, s) > 0 && LocksDown(s);
  bool recorded = false;
  {
    std::lock_guard<std::mutex> hold(trialLock);
    if (!wanted) trial = Trial();
    // The firewall now is what the open trial's Start made of it: the
    // record of before that Start is the one to go back to.
    if (wanted && trial.recorded) {
      trial.strict = trial.strict || s.StrictDisableOldInboundRules != 0;
      recorded = true;
    }
  }
  if (!wanted) {
    // A record left by an earlier start is of no use to a later trial: the
    // operator has started without one since.
    DeleteTrialRecord();
    return TrialPreparation::kNone;
  }
  if (recorded || TakeOverLeftRecord(s)) {
    Trial kept = CurrentTrial();
    SaveTrialRecord(kept.strict, kept.record);
    return TrialPreparation::kRecorded;
  }
  ProfileRecord record;
  if (!RecordFirewallProfiles(&record)) {
    if (!ThisThreadGivenUp())
      LogEvent("Trial start refused: the firewall profiles could not be recorded, so neither "
               "the default block policy nor Strict is applied in this run.");
    return TrialPreparation::kRefused;
  }
  const bool strict = s.StrictDisableOldInboundRules != 0;
  SaveTrialRecord(strict, record);
  std::lock_guard<std::mutex> hold(trialLock);
  trial = Trial();
  trial.recorded = true;
  trial.strict = strict;
  trial.record = record;
  return TrialPreparation::kRecorded;
}

void StartTrialClock() {
  const int32_t minutes = BoundedNumberOf(&SettingsRecord::TrialMinutes, SnapshotSettings());
  {
    std::lock_guard<std::mutex> hold(trialLock);
    if (!trial.recorded) return;
    trial.running = true;
    trial.deadline = CurrentTime() + static_cast<TimeValue>(minutes) * 60;
  }
  LogEvent("Trial start: the firewall goes back to how it was unless an Open knock is admitted "
           "within %d minutes.",
           static_cast<int>(minutes));
}

void ConfirmTrial(const char* sender) {
  {
    std::lock_guard<std::mutex> hold(trialLock);
    if (!trial.running) return;
    trial = Trial();
  }
  DeleteTrialRecord();
  LogEvent("Trial confirmed by %s.", sender);
}

void EndTrialIfDue(TimeValue now) {
  Trial ended;
  {
    std::lock_guard<std::mutex> hold(trialLock);
    if (!trial.running || now < trial.deadline) return;
    ended = trial;
    trial = Trial();
  }
  if (ended.strict) UndoStrict();
  RestoreFirewallProfiles(ended.record);
  DeleteTrialRecord();
  if (ThisThreadGivenUp()) return;
  LogEvent("Trial ended without an admitted knock: the firewall is back as it was before Start.");
}

bool TrialRunning() {
  std::lock_guard<std::mutex> hold(trialLock);
  return trial.running;
}

void ForgetTrial() {
  std::lock_guard<std::mutex> hold(trialLock);
  trial = Trial();
}
