// Starting and stopping the knock service, that is the knock worker thread.
#ifndef DADERI_KNOCK_KNOCK_SERVICE_H
#define DADERI_KNOCK_KNOCK_SERVICE_H

#include <cstdint>

#include "knock_run.h"
#include "start_checks.h"

// The service-specific exit codes of the Windows service besides those of
// the start checks: the run could not be begun, or it ended without ever
// listening (the socket could not be made or the knock port bound).
constexpr uint32_t kExitRunNotBegun = 10;
constexpr uint32_t kExitNotListening = 11;

// The start checks on the given settings, a refusal shown to the operator in
// a warning box. True when they pass.
bool PassesStartChecksWithOperator(const SettingsRecord& settings);
// The start checks on the settings in force with the operator: a refusal in a
// warning box, then the question before strict mode. True when the start may
// go on.
bool StartConfirmedByOperator();
// Checks the passwords (long enough, not built in, not equal), asks before
// strict mode and begins a worker run.
// UI thread; only while IsServiceRunning() is false.
void StartKnockService();
// The same without anybody to ask, for the Windows service: a refusal is
// logged as "Start refused: <text>" and its exit code returned; strict mode
// is applied with a log line saying so. 0 once the run has begun.
uint32_t StartKnockServiceUnattended();
// Waits at most milliseconds until the current run listens or has ended.
RunProgress WaitKnockServiceListening(int32_t milliseconds);
// Requests the current run to stop and waits for it at most 5000 ms; a worker
// still busy then is left to end by itself at its next stop test.
// UI thread; safe in any state.
void StopKnockService();
// Releases the worker of a run that ended by itself (its socket or bind
// failed), which the exit path would otherwise leave unreleased; logs
// nothing and does nothing in any other state. UI thread.
void ReleaseEndedRun();

#endif
