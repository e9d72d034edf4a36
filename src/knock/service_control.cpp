#include "service_control.h"

#include <cstring>
#include <exception>
#include <thread>

#include "event_log.h"
#include "knock_signing.h"
#include "knock_worker.h"
#include "seams.h"
#include "settings.h"
#include "settings_fields.h"

const char kOpenPasswordTooShortText[] = "Open password must be at least 16 characters long.";
const char kClosePasswordTooShortText[] = "Close password must be at least 16 characters long.";
const char kPasswordsEqualText[] = "Open password and Close password must be different.";
const char kBuiltInOpenPasswordText[] =
    "The Open password is still the built-in one, which everybody who has this program "
    "knows.\r\n\r\nChoose an Open password of your own.";
const char kBuiltInClosePasswordText[] =
    "The Close password is still a built-in one, which everybody who has this program "
    "knows.\r\n\r\nChoose a Close password of your own.";
const char kStrictModeQuestion[] =
    "STRICT mode will disable all existing inbound firewall rules.\r\n"
    "If you are using Remote Desktop now, you may disconnect yourself.\r\n\r\nContinue?";

namespace {

const int32_t kStopWaitMs = 5000;
const size_t kMinimumPasswordLength = 16;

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

// The program carries two Close passwords: the default and the one an empty
// Close field stands for. Both are in every copy, so neither keeps anybody out.
bool IsBuiltInClosePassword(const char* password) {
  return strcmp(password, kDefaultClosePassword) == 0 ||
         strcmp(password, kEmptyClosePasswordFallback) == 0;
}

bool PasswordsAcceptable() {
  SettingsRecord s = SnapshotSettings();
  const char* refusal = nullptr;
  if (strlen(s.Password) < kMinimumPasswordLength) {
    refusal = kOpenPasswordTooShortText;
  } else if (strlen(s.ClosePassword) < kMinimumPasswordLength) {
    refusal = kClosePasswordTooShortText;
  } else if (strcmp(s.Password, kDefaultOpenPassword) == 0) {
    refusal = kBuiltInOpenPasswordText;
  } else if (IsBuiltInClosePassword(s.ClosePassword)) {
    refusal = kBuiltInClosePasswordText;
  } else if (strcmp(s.Password, s.ClosePassword) == 0) {
    refusal = kPasswordsEqualText;
  }
  if (refusal != nullptr) AskOperator(refusal, kBoxOk | kBoxIconWarning);
  return refusal == nullptr;
}

bool StrictModeConfirmed() {
  if (!SnapshotSettings().StrictDisableOldInboundRules) return true;
  return AskOperator(kStrictModeQuestion, kBoxYesNo | kBoxIconWarning) == kAnswerYes;
}

}  // namespace

void StartKnockService() {
  if (IsServiceRunning()) return;
  if (!PasswordsAcceptable() || !StrictModeConfirmed()) return;
  RefreshKnockKeys();
  // A run that ended by itself (socket or bind failure) has finished already.
  if (workerThread.joinable()) ReleaseRun(WaitRunFinished(*currentRun, kStopWaitMs));

  std::shared_ptr<KnockRun> run = BeginRun();
  if (!run) {
    LogEvent("CreateEvent failed.");
    return;
  }
  try {
    workerThread = std::thread(KnockWorker, run);
  } catch (const std::exception&) {  // std::system_error, or no memory for it
    CancelRun(*run);
    LogEvent("_beginthreadex failed.");
    return;
  }
  currentRun = run;
  LogEvent("Daderi started.");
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
