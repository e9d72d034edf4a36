// Tells whether accessLock is held at this moment, by trying it from another
// thread (trying a mutex that the calling thread owns would be undefined),
// and watches the lock at every log line.
#ifndef DADERI_TESTS_ACCESS_ACCESS_LOCK_PROBE_H
#define DADERI_TESTS_ACCESS_ACCESS_LOCK_PROBE_H

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access_state.h"
#include "seams.h"

inline bool AccessLockHeld() {
  bool held = false;
  std::thread probe([&held] {
    if (AccessLock().try_lock()) {
      AccessLock().unlock();
    } else {
      held = true;
    }
  });
  probe.join();
  return held;
}

// Takes the place of the log pane and notes, for every line, whether
// accessLock was held while it was logged. Every firewall command is logged
// ("CMD: %s") just before it runs, so this sees the commands too.
class LockWatchingLog {
 public:
  struct Line {
    std::string windowLine;
    bool lockHeld;
  };
  LockWatchingLog() : previous_(seams.deliverLogLine) {
    Lines().clear();
    seams.deliverLogLine = Deliver;
  }
  ~LockWatchingLog() { seams.deliverLogLine = previous_; }
  std::vector<Line> Taken() const {
    std::lock_guard<std::mutex> hold(Guard());
    return Lines();
  }

 private:
  void (*previous_)(const char*);
  static std::mutex& Guard() {
    static std::mutex guard;
    return guard;
  }
  static std::vector<Line>& Lines() {
    static std::vector<Line> lines;
    return lines;
  }
  static void Deliver(const char* windowLine) {
    bool held = AccessLockHeld();
    std::lock_guard<std::mutex> hold(Guard());
    Lines().push_back({windowLine, held});
  }
};

#endif
