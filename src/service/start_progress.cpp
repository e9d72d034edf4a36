#include "start_progress.h"

bool StartProgress::Advanced(uint64_t steps) {
  if (steps == lastSteps_) return false;
  lastSteps_ = steps;
  return true;
}

bool StartWatch::KeepWaiting(uint32_t checkPoint, uint32_t waitHintMs, uint64_t nowMs) {
  // The first report counts as progress: the service has begun its start.
  // Afterwards only a different checkpoint does; the service manager sets it
  // back to 0 when the service leaves the pending state.
  if (!seen_ || checkPoint != lastCheckPoint_) {
    seen_ = true;
    lastCheckPoint_ = checkPoint;
    lastRiseMs_ = nowMs;
    return true;
  }
  uint64_t quietLimit = waitHintMs > minimumQuietMs_ ? waitHintMs : minimumQuietMs_;
  return nowMs - lastRiseMs_ <= quietLimit;
}
