// Starting and stopping the knock service, that is the knock worker thread.
#ifndef DADERI_KNOCK_SERVICE_CONTROL_H
#define DADERI_KNOCK_SERVICE_CONTROL_H

#include <atomic>

// Set by the UI thread when a run begins; cleared by either thread.
extern std::atomic<bool> serviceRunning;

// Checks the passwords, asks before strict mode and begins a worker run.
void StartKnockService();
// Requests the current run to stop and waits for it at most 5000 ms.
void StopKnockService();

#endif
