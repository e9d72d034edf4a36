// Giving up the work of a thread that was no longer waited for: a knock
// worker whose stop ran out of time. Such a thread finishes the step it is in
// (a firewall command cannot be cut short), then begins no firewall command
// and changes no whitelist entry and no file: by then the firewall and the
// whitelist belong to a later run or to the operator's maintenance command.
#ifndef DADERI_CORE_GIVEN_UP_H
#define DADERI_CORE_GIVEN_UP_H

#include <atomic>
#include <mutex>

// Ties the calling thread's work to a give-up flag that outlives the tie;
// null unties it. Threads never tied (the window's) are never given up.
void TieThreadToGiveUp(const std::atomic<bool>* givenUp);
// True when the work of the calling thread has been given up.
bool ThisThreadGivenUp();
// Ties the calling thread for the life of the object, then unties it.
class GiveUpTie {
 public:
  explicit GiveUpTie(const std::atomic<bool>* givenUp) { TieThreadToGiveUp(givenUp); }
  ~GiveUpTie() { TieThreadToGiveUp(nullptr); }
  GiveUpTie(const GiveUpTie&) = delete;
  GiveUpTie& operator=(const GiveUpTie&) = delete;
};
// Sets the flag, waiting for a step that is just beginning (see
// GiveUpCheckpoint), so that every step begun later sees it.
void GiveUp(std::atomic<bool>* givenUp);

// Held while a step of a tied thread begins: a give-up lands either before
// the check (the step never begins) or after the step has begun (it is the
// one the thread is in). Costs nothing on threads that are not tied.
class GiveUpCheckpoint {
 public:
  GiveUpCheckpoint();
  ~GiveUpCheckpoint() = default;
  GiveUpCheckpoint(const GiveUpCheckpoint&) = delete;
  GiveUpCheckpoint& operator=(const GiveUpCheckpoint&) = delete;
  // True when the step must not begin.
  bool GivenUp() const { return givenUp_; }

 private:
  std::unique_lock<std::mutex> hold_;
  bool givenUp_ = false;
};

#endif
