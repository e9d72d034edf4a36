// The state of one run of the knock service, shared by service control and
// the worker of that run, and the hand-over between consecutive runs.
//
// Each run has its own stop request and its own socket, so a worker that a
// timed-out stop left behind never sees or touches a later run. It finishes
// the firewall command it is in (a command cannot be cut short); from then
// on, through its tie to the run's abandoned flag (given_up.h), it runs no
// firewall command and changes no whitelist entry and no file, and it begins
// nothing new: no restore, no bind, no sweep. It clears serviceRunning and
// logs "Worker stopped." only while its run is still the latest one begun,
// decided under the lock that beginning a run also takes; once a later run
// has begun it ends without a line, since that line would read as the end of
// the later run.
#ifndef DADERI_KNOCK_KNOCK_RUN_H
#define DADERI_KNOCK_KNOCK_RUN_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "owned_socket.h"

struct KnockRun {
  uint64_t number = 0;                      // 1 for the first run begun, and so on
  std::atomic<bool> stopRequested{false};   // set once by StopKnockService
  std::atomic<bool> abandoned{false};       // its stop gave up waiting for it (GiveUp)
  bool listening = false;                   // guarded by the hand-over lock
  bool announced = false;                   // its listening line logged; likewise
  bool finished = false;                    // likewise
  // The bound knock socket while the worker prepares, held here so that a
  // stop that gives up on the run can let the port go; likewise guarded.
  OwnedSocket socket;
};

// True while a run of the knock service is under way: from BeginRun until its
// worker ends, or its stop gives up waiting for it. Any thread.
bool IsServiceRunning();

// Makes the latest run and sets serviceRunning; null when out of memory.
std::shared_ptr<KnockRun> BeginRun();
// Undoes BeginRun for a run whose worker could not be begun.
void CancelRun(KnockRun& run);
// Marks the run as given up by its stop (the worker is left to end by
// itself) and clears serviceRunning.
void GiveUpRun(KnockRun& run);
// Called by the worker as its last act: clears serviceRunning and, after a
// run that listened, logs "Worker stopped.", both only while the run is still
// the latest; then marks it finished.
void FinishRun(KnockRun& run, bool listened);
// Called by the worker with its freshly bound socket before it prepares the
// firewall. False, with the socket closed, when the run was given up already.
bool KeepRunSocket(KnockRun& run, OwnedSocket socket);
// Called by the worker once the firewall and the whitelist are prepared: the
// run listens from now on and the socket is the worker's alone. Empty, the
// socket closed already, when the run was given up meanwhile.
OwnedSocket BeginListening(KnockRun& run);
// Called by the worker right after it logged the listening line.
void MarkListening(KnockRun& run);
// Waits at most milliseconds for the run's worker to finish; true when it has.
bool WaitRunFinished(KnockRun& run, int32_t milliseconds);

// How a run stands after WaitRunListening.
enum class RunProgress { kPreparing, kListening, kEnded };
// Waits at most milliseconds until the run listens or has ended.
RunProgress WaitRunListening(KnockRun& run, int32_t milliseconds);
// Waits at most milliseconds until no more than atMost workers of any run,
// left behind ones included, are alive; true when so. For the program's exit
// (atMost 0) and for tests.
bool WaitForWorkers(int32_t atMost, int32_t milliseconds);

#endif
