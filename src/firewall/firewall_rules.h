// The firewall rules this program creates and deletes, by name, and the exact
// netsh and PowerShell command lines that do it.
#ifndef DADERI_FIREWALL_FIREWALL_RULES_H
#define DADERI_FIREWALL_FIREWALL_RULES_H

#include "port_list.h"

// "Daderi_ALLOW_<protocol>_<address with '.', ':' and '/' as underscores>"
// into a 256-byte buffer; the address may be an IPv6 one or a /64 network.
void MakeAllowRuleName(const char* protocol, const char* address, char* name);

// Deletes the TCP, UDP and ICMP allow rules of an address by name (ICMPv4
// for an IPv4 address, ICMPv6 for an IPv6 one or a network).
void DeleteAllowRules(const char* address);

// Deletes, then adds the TCP, UDP and (when AllowICMPv4 is on) ICMP echo
// allow rules of an address, with the all-types fallback: ICMPv4 for an IPv4
// address, ICMPv6 for an IPv6 one; the switch governs echo in both families.
void AddAllowRules(const char* address);
// The same with the TCP and UDP rules held to the ports of the list: only a
// protocol with ports listed gets a rule, with localport= those ports; the
// list of every port gives both rules without localport=, as above.
void AddAllowRules(const char* address, const PortList& ports);

// Deletes and adds "Devededaza_PERMANENT_KNOCK_UDP" for the current Port.
void RecreatePermanentKnockRule();

// Adds "Daderi_KNOCK_UDP_<Port>".
void AddPortKnockRule();

// Deletes "Devededaza_PERMANENT_KNOCK_UDP".
void DeletePermanentKnockRule();
// Deletes "Daderi_KNOCK_UDP_<Port>".
void DeletePortKnockRule();

// Removes every rule whose display name begins with "Daderi_" (PowerShell);
// the tool's exit code.
int DeleteAllProductRules();

// Prepares the firewall when the knock worker starts. The Strict step runs
// only when the switch is on and strictMayRun says the rules it disables are
// on record; it keeps the Core Networking rules enabled.
void ApplyFirewallBaseline(bool strictMayRun);
// Its last part alone, which blocks nothing: every product rule removed, the
// permanent and the per-port knock rules made anew.
void PrepareKnockRules();

// On a thread whose work was given up (given_up.h) the commands do not run
// (RunCommand), and none of these logs a line about a change it did not make.

#endif
