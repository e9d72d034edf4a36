#include "knock_run.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

#include "event_log.h"
#include "given_up.h"

namespace {

// Written here alone; read by anyone through IsServiceRunning.
std::atomic<bool> serviceRunning{false};

std::mutex handOverLock;
std::condition_variable workerFinished;
uint64_t latestRun = 0;    // guarded by handOverLock
int32_t liveWorkers = 0;   // likewise

}  // namespace

bool IsServiceRunning() { return serviceRunning.load(); }

std::shared_ptr<KnockRun> BeginRun() {
  std::shared_ptr<KnockRun> run(new (std::nothrow) KnockRun);
  if (!run) return run;
  std::lock_guard<std::mutex> hold(handOverLock);
  run->number = ++latestRun;
  ++liveWorkers;
  serviceRunning = true;
  return run;
}

void CancelRun(KnockRun& run) {
  std::lock_guard<std::mutex> hold(handOverLock);
  serviceRunning = false;
  run.finished = true;
  --liveWorkers;
  workerFinished.notify_all();
}

// Through GiveUp, so that a firewall command the worker is just beginning
// either starts before this returns or never.
void GiveUpRun(KnockRun& run) {
  GiveUp(&run.abandoned);
  std::lock_guard<std::mutex> hold(handOverLock);
  if (run.number == latestRun) serviceRunning = false;
  // Not listening yet, the worker is inside its preparation and never touches
  // the socket again: the port is let go at once, for the next run to bind.
  if (!run.listening) run.socket.Close();
}

void FinishRun(KnockRun& run, bool listened) {
  std::lock_guard<std::mutex> hold(handOverLock);
  if (run.number == latestRun) {
    serviceRunning = false;
    if (listened) LogEvent("Worker stopped.");
  }
  run.finished = true;
  --liveWorkers;
  workerFinished.notify_all();
}

bool KeepRunSocket(KnockRun& run, OwnedSocket socket) {
  std::lock_guard<std::mutex> hold(handOverLock);
  if (run.abandoned.load()) return false;
  run.socket = std::move(socket);
  return true;
}

OwnedSocket BeginListening(KnockRun& run) {
  std::lock_guard<std::mutex> hold(handOverLock);
  if (run.abandoned.load() || !run.socket) return OwnedSocket();
  run.listening = true;
  return std::move(run.socket);
}

void MarkListening(KnockRun& run) {
  std::lock_guard<std::mutex> hold(handOverLock);
  run.announced = true;
  workerFinished.notify_all();
}

RunProgress WaitRunListening(KnockRun& run, int32_t milliseconds) {
  std::unique_lock<std::mutex> hold(handOverLock);
  workerFinished.wait_for(hold, std::chrono::milliseconds(milliseconds),
                          [&] { return run.announced || run.finished; });
  if (run.finished) return RunProgress::kEnded;
  return run.announced ? RunProgress::kListening : RunProgress::kPreparing;
}

bool WaitRunFinished(KnockRun& run, int32_t milliseconds) {
  std::unique_lock<std::mutex> hold(handOverLock);
  return workerFinished.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                 [&] { return run.finished; });
}

bool WaitForWorkers(int32_t atMost, int32_t milliseconds) {
  std::unique_lock<std::mutex> hold(handOverLock);
  return workerFinished.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                 [&] { return liveWorkers <= atMost; });
}
