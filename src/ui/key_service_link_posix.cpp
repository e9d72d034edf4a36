#include <chrono>
#include <thread>

#include "key_actions.h"
#include "whitelist.h"

namespace {

// No Windows service exists here: the action closes the admissions itself.
bool NoService() { return false; }
bool NoReload() { return false; }
void Pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

KeyServiceLink SystemKeyServiceLink() {
  return {NoService, NoReload, Pause, 10000, RevokeFileListedAdmissionsOfKey};
}
