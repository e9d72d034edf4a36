#include "given_up.h"

namespace {

// One lock for every run: it guards no state, it only orders a give-up
// against a step that is beginning.
std::mutex beginningLock;
thread_local const std::atomic<bool>* threadGivenUp = nullptr;

}  // namespace

void TieThreadToGiveUp(const std::atomic<bool>* givenUp) { threadGivenUp = givenUp; }

bool ThisThreadGivenUp() { return threadGivenUp != nullptr && threadGivenUp->load(); }

void GiveUp(std::atomic<bool>* givenUp) {
  std::lock_guard<std::mutex> hold(beginningLock);
  givenUp->store(true);
}

GiveUpCheckpoint::GiveUpCheckpoint() {
  if (threadGivenUp == nullptr) return;
  hold_ = std::unique_lock<std::mutex>(beginningLock);
  givenUp_ = threadGivenUp->load();
}
