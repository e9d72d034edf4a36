// The two operator commands that put the firewall and the whitelist back into
// a clean state. UI thread.
#ifndef DADERI_KNOCK_MAINTENANCE_H
#define DADERI_KNOCK_MAINTENANCE_H

// The texts of their boxes.
extern const char kDeleteRulesQuestion[];
extern const char kResetFirewallQuestion[];
extern const char kResetFailedText[];
extern const char kResetDoneText[];

// Asks, stops the service, removes every "Daderi_" rule, empties the whitelist.
void DeleteRulesCommand();
// Asks, stops the service, runs "netsh advfirewall reset", empties the
// whitelist and re-creates the permanent knock rule when the reset succeeded.
void ResetFirewallCommand();

#endif
