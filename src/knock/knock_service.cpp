#include "knock_service.h"

#include <cstring>
#include <exception>
#include <thread>

#include "event_log.h"
#include "knock_keys.h"
#include "knock_worker.h"
#include "seams.h"
#include "settings.h"

namespace {

const int32_t kStopWaitMs = 5000;

// Both written by the UI thread only: the worker of the current run (or of a
// run that ended by itself) and that run's state, whose stop request plays
// the part of the stop event.
std::thread workerThread;
std::shared_ptr<KnockRun> currentRun;

// Lets go of the current run: joins a worker that has finished, and leaves
// one that has not to end by itself at its next stop test.
void ReleaseRun(bool finished) {
  if (finished) {
    workerThread.join();
  } else {
    GiveUpRun(*currentRun);
    workerThread.detach();
  }
  currentRun.reset();
}

// Begins a new run on the settings in force and logs "Daderi started.";
// false, with the failure logged, when it could not be begun.
bool BeginKnockRun() {
  // The signed knocks' keys follow the passwords in force, derived here and
  // never per datagram.
  RefreshKnockKeys();
  // A knock accepted before a Stop or a restart stays a replay.
  RestoreReplayCache();
  // A run that ended by itself (socket or bind failure) has finished already.
  if (workerThread.joinable()) ReleaseRun(WaitRunFinished(*currentRun, kStopWaitMs));

  std::shared_ptr<KnockRun> run = BeginRun();
  if (!run) {
    LogEvent("CreateEvent failed.");
    return false;
  }
  try {
    workerThread = std::thread(KnockWorker, run);
  } catch (const std::exception&) {  // std::system_error, or no memory for it
    CancelRun(*run);
    LogEvent("_beginthreadex failed.");
    return false;
  }
  currentRun = run;
  LogEvent("Daderi started.");
  return true;
}

}  // namespace

bool PassesStartChecksWithOperator(const SettingsRecord& settings) {
  const StartRefusal* refusal = RefuseStart(settings);
  if (refusal == nullptr) return true;
  AskOperator(refusal->text, kBoxOk | kBoxIconWarning);
  return false;
}

bool StartConfirmedByOperator() {
  SettingsRecord s = SnapshotSettings();
  if (!PassesStartChecksWithOperator(s)) return false;
  if (!s.StrictDisableOldInboundRules) return true;
  return AskOperator(kStrictModeQuestion, kBoxYesNo | kBoxIconWarning) == kAnswerYes;
}

void StartKnockService() {
  if (IsServiceRunning()) return;
  if (!StartConfirmedByOperator()) return;
  BeginKnockRun();
}

uint32_t StartKnockServiceUnattended() {
  if (IsServiceRunning()) return 0;
  SettingsRecord s = SnapshotSettings();
  if (const StartRefusal* refusal = RefuseStart(s)) {
    LogRefusal("Start refused", *refusal);
    return refusal->serviceExitCode;
  }
  if (s.StrictDisableOldInboundRules) {
    LogEvent("STRICT mode is switched on in the settings: applied without a question.");
  }
  return BeginKnockRun() ? 0 : kExitRunNotBegun;
}

RunProgress WaitKnockServiceListening(int32_t milliseconds) {
  if (!currentRun) return RunProgress::kEnded;
  return WaitRunListening(*currentRun, milliseconds);
}

void StopKnockService() {
  if (!workerThread.joinable()) return;
  LogEvent("Stopping Daderi...");
  currentRun->stopRequested = true;
  ReleaseRun(WaitRunFinished(*currentRun, kStopWaitMs));
  LogEvent("Daderi stopped. Existing firewall allow rules are not automatically deleted.");
}

void ReleaseEndedRun() {
  if (!workerThread.joinable() || IsServiceRunning()) return;
  ReleaseRun(WaitRunFinished(*currentRun, kStopWaitMs));
}
