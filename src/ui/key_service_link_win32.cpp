#include <windows.h>

#include "key_actions.h"
#include "service_client.h"
#include "service_names.h"
#include "whitelist.h"

namespace {

// The service keeps the whitelist while it runs; the action must not write
// the file under it, so it asks the service to close the admissions.
bool ServiceRuns() {
  return ServiceInstalledForThisProgram() && QueryServiceState() == ServiceState::kRunning;
}
bool ReloadKeys() { return SendServiceControl(kControlReloadKeys); }
void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace

KeyServiceLink SystemKeyServiceLink() {
  return {ServiceRuns, ReloadKeys, Pause, 10000, RevokeFileListedAdmissionsOfKey};
}
