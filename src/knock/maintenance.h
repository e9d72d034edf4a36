// The two operator commands that put the firewall and the whitelist back into
// a clean state.
#ifndef DADERI_KNOCK_MAINTENANCE_H
#define DADERI_KNOCK_MAINTENANCE_H

// Asks, stops the service, removes every "Daderi_" rule, empties the whitelist.
void DeleteRulesCommand();
// Asks, stops the service, runs "netsh advfirewall reset", empties the
// whitelist and re-creates the permanent knock rule when the reset succeeded.
void ResetFirewallCommand();

#endif
