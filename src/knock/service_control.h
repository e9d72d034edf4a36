// Starting and stopping the knock service, that is the knock worker thread.
#ifndef DADERI_KNOCK_SERVICE_CONTROL_H
#define DADERI_KNOCK_SERVICE_CONTROL_H

#include "knock_run.h"

// The texts of the boxes that refuse a start.
extern const char kOpenPasswordTooShortText[];
extern const char kClosePasswordTooShortText[];
extern const char kPasswordsEqualText[];
extern const char kBuiltInOpenPasswordText[];
extern const char kBuiltInClosePasswordText[];
extern const char kStrictModeQuestion[];

// Checks the passwords (long enough, not built in, not equal), asks before
// strict mode and begins a worker run.
// UI thread; only while IsServiceRunning() is false.
void StartKnockService();
// Requests the current run to stop and waits for it at most 5000 ms; a worker
// still busy then is left to end by itself at its next stop test.
// UI thread; safe in any state.
void StopKnockService();
// Releases the worker of a run that ended by itself (its socket or bind
// failed), which the exit path would otherwise leave unreleased; logs
// nothing and does nothing in any other state. UI thread.
void ReleaseEndedRun();

#endif
