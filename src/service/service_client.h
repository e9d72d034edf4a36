// The client of the installed service: its state, start, stop and the
// controls that the window's commands send it, and the start that an
// installer waits for.
#ifndef DADERI_SERVICE_SERVICE_CLIENT_H
#define DADERI_SERVICE_SERVICE_CLIENT_H

enum class ServiceState { kAbsent, kStopped, kStarting, kRunning, kStopping };

// True when the service is installed to run this very program file, whose
// data files the window then shares with it.
bool ServiceInstalledForThisProgram();
// The service's current state as the service manager reports it.
ServiceState QueryServiceState();
// Asks the service manager to start the service; logs a failure.
bool StartInstalledService();
// Starts the service, once a stop still under way has ended, and waits until
// it runs, that is until its knock port listens (--start-service): as long
// as its start moves on (it raises its checkpoint within its wait hint), and
// at least quietLimitMs without a sign of progress. Logs the outcome, with
// the service's exit code when it stopped instead.
bool StartServiceAndWait(int quietLimitMs);
// Sends the stop control; logs a failure.
bool StopInstalledService();
// Sends a control (parameter change, or a maintenance control); logs a failure.
bool SendServiceControl(unsigned long control);

#endif
