// The knock service run without a window, as the Windows service runs it:
// settings from the INI file held to the form's bounds, refusals as log
// lines, strict mode applied without a question, and the maintenance commands
// without their questions. A service exists to keep the door usable, so after
// Delete Daderi Rules and Reset Windows Firewall it applies its baseline
// again and goes on listening. All on one thread (the service's main thread).
#ifndef DADERI_SERVICE_UNATTENDED_SERVICE_H
#define DADERI_SERVICE_UNATTENDED_SERVICE_H

#include <cstdint>

// Loads the INI file and begins a run of the knock service on it. 0 once the
// run has begun (it may still be preparing), else the service-specific exit
// code of the refusal or failure, which the log names.
uint32_t StartUnattended();
// Re-reads the INI file. Settings that a start would refuse are not taken
// and the running service keeps its own; a new port restarts the run on it.
// 0, or the exit code of a restart that failed.
uint32_t ReloadUnattended();
// Sweeps expired entries and logs "Manual cleanup finished.".
void CleanExpiredUnattended();
// Stops the run, removes every "Daderi_" rule and empties the whitelist, then
// begins a new run. 0, or the exit code of the restart.
uint32_t DeleteRulesUnattended();
// Stops the run, restores the firewall's factory defaults and empties the
// whitelist, then begins a new run. 0, or the exit code of the restart.
uint32_t ResetFirewallUnattended();
// Enables the inbound rules Strict disabled again and deletes the record;
// the run goes on untouched, and a failure is logged only, so the service
// keeps serving.
void UndoStrictUnattended();

#endif
