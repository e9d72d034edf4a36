// The operator commands that put the firewall and the whitelist back into a
// clean state, their work after the question, which the Windows service runs
// on a control, and the removal of every rule when the program is
// uninstalled. UI thread (the service's main thread).
#ifndef DADERI_KNOCK_MAINTENANCE_H
#define DADERI_KNOCK_MAINTENANCE_H

// The texts of their boxes.
extern const char kDeleteRulesQuestion[];
extern const char kResetFirewallQuestion[];
extern const char kResetFailedText[];
extern const char kResetDoneText[];

// Removes every "Daderi_" rule, empties the whitelist and logs it.
void DeleteProductRulesAndWhitelist();
// Runs "netsh advfirewall reset", empties the whitelist and, when the reset
// succeeded, re-creates the permanent knock rule; every step logged. Returns
// the reset's exit code.
int ResetFirewallAndWhitelist();

// Asks, stops the service, removes every "Daderi_" rule, empties the whitelist.
void DeleteRulesCommand();
// Asks, stops the service, runs "netsh advfirewall reset", empties the
// whitelist and re-creates the permanent knock rule when the reset succeeded.
void ResetFirewallCommand();

// Removes every firewall rule the program made, for its uninstallation: the
// permanent knock rule, the knock rule of the current Port and every
// "Daderi_" rule; the whitelist and its file stay. No question is asked.
// False when the bulk delete of the "Daderi_" rules failed.
bool RemoveProgramRules();

// Enables again the inbound rules that Strict disabled, for a trial start
// that ended without an admitted knock (trial_start.h). Worker thread.
void UndoStrictAfterTrial();

#endif
