#include "firewall_rules.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "command_runner.h"
#include "compat.h"
#include "event_log.h"
#include "given_up.h"
#include "settings.h"
#include "strict_commands.h"

namespace {

const char kPermanentKnockRule[] = "Devededaza_PERMANENT_KNOCK_UDP";

// The filter 'Daderi_*' takes every address's allow rules and the per-port
// knock rules of any port, and leaves the permanent knock rule alone.
const char kDeleteAllProductRules[] =
    "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetFirewallRule "
    "-DisplayName 'Daderi_*' -ErrorAction SilentlyContinue | Remove-NetFirewallRule\"";

// Every protocol an allow rule may have; an address has the ICMP rule of its
// own family only.
const char* const kAllowProtocols[] = {"TCP", "UDP", "ICMPv4", "ICMPv6"};

bool IsIPv6Text(const char* address) { return strchr(address, ':') != nullptr; }

// The echo request of each family and the whole protocol as the fallback.
struct IcmpKind {
  const char* protocol;
  const char* echo;
};
const IcmpKind kIcmpV4 = {"ICMPv4", "ICMPv4:8,0"};
const IcmpKind kIcmpV6 = {"ICMPv6", "ICMPv6:128,any"};

void DeleteRuleByName(const char* name) {
  char command[1024];
  snprintf(command, sizeof command, "netsh advfirewall firewall delete rule name=\"%s\"", name);
  command[sizeof command - 1] = '\0';
  RunCommand(command);
}

// Adds one allow rule for traffic from an address; the match is a protocol
// with or without ICMP type and code, and for TCP and UDP the local ports
// when the admission names them (localPorts empty: every port). Returns the
// tool's exit code.
int AddRuleForAddress(const char* name, const char* protocol, const char* address,
                      const std::string& localPorts = std::string()) {
  std::string ports = localPorts.empty() ? std::string() : " localport=" + localPorts;
  char command[2048];
  snprintf(command, sizeof command,
           "netsh advfirewall firewall add rule name=\"%s\" dir=in action=allow protocol=%s%s "
           "remoteip=%s profile=any enable=yes",
           name, protocol, ports.c_str(), address);
  command[sizeof command - 1] = '\0';
  return RunCommand(command);
}

void AddPortRule(const char* protocol, PortProtocol which, const char* address,
                 const PortList& ports) {
  if (!ProtocolGetsRule(ports, which)) return;
  char name[256];
  MakeAllowRuleName(protocol, address, name);
  AddRuleForAddress(name, protocol, address, LocalPortValue(ports, which));
}

// The echo request alone first; firewalls that refuse a type and code get
// the rule for every type of the family's ICMP instead.
void AddIcmpRule(const char* address) {
  const IcmpKind& icmp = IsIPv6Text(address) ? kIcmpV6 : kIcmpV4;
  char name[256];
  MakeAllowRuleName(icmp.protocol, address, name);
  if (AddRuleForAddress(name, icmp.echo, address) != 0) {
    if (ThisThreadGivenUp()) return;
    LogEvent("%s Echo rule failed. Trying fallback %s all-types rule.", icmp.protocol,
             icmp.protocol);
    if (AddRuleForAddress(name, icmp.protocol, address) != 0) {
      LogEvent("%s allow rule failed for IP: %s", icmp.protocol, address);
      return;
    }
  }
  LogEvent("%s allow rule added for IP: %s", icmp.protocol, address);
}

}  // namespace

void MakeAllowRuleName(const char* protocol, const char* address, char* name) {
  char underscored[128];
  CopyText(underscored, sizeof underscored, address);
  // Neither netsh nor PowerShell reads '_' as anything but a letter; an
  // IPv4 name has three of them and never two in a row, an IPv6 one has
  // seven or a "__" where "::" was, so the names of the two families never meet.
  for (char* c = underscored; *c != '\0'; ++c)
    if (*c == '.' || *c == ':' || *c == '/') *c = '_';
  snprintf(name, 256, "Daderi_ALLOW_%s_%s", protocol, underscored);
  name[255] = '\0';
}

void DeleteAllowRules(const char* address) {
  char name[256];
  for (const char* protocol : kAllowProtocols) {
    // An address has the ICMP rule of its own family only.
    if (strcmp(protocol, IsIPv6Text(address) ? "ICMPv4" : "ICMPv6") == 0) continue;
    MakeAllowRuleName(protocol, address, name);
    DeleteRuleByName(name);
  }
}

void AddAllowRules(const char* address) { AddAllowRules(address, PortList()); }

void AddAllowRules(const char* address, const PortList& ports) {
  DeleteAllowRules(address);
  AddPortRule("TCP", PortProtocol::kTcp, address, ports);
  AddPortRule("UDP", PortProtocol::kUdp, address, ports);
  if (SnapshotSettings().AllowICMPv4 != 0) AddIcmpRule(address);
  if (ThisThreadGivenUp()) return;
  LogEvent("Firewall allow rules added for IP: %s", address);
}

void RecreatePermanentKnockRule() {
  DeleteRuleByName(kPermanentKnockRule);
  const int port = SnapshotSettings().Port;
  char command[2048];
  snprintf(command, sizeof command,
           "netsh advfirewall firewall add rule name=\"%s\" dir=in action=allow protocol=UDP "
           "localport=%d profile=any enable=yes",
           kPermanentKnockRule, port);
  command[sizeof command - 1] = '\0';
  RunCommand(command);
  if (ThisThreadGivenUp()) return;
  LogEvent("Permanent UDP knock rule enabled: UDP %d", port);
}

void AddPortKnockRule() {
  const int port = SnapshotSettings().Port;
  char command[2048];
  snprintf(command, sizeof command,
           "netsh advfirewall firewall add rule name=\"Daderi_KNOCK_UDP_%d\" dir=in action=allow "
           "protocol=UDP localport=%d profile=any enable=yes",
           port, port);
  command[sizeof command - 1] = '\0';
  RunCommand(command);
}

void DeletePermanentKnockRule() { DeleteRuleByName(kPermanentKnockRule); }

void DeletePortKnockRule() {
  char name[64];
  snprintf(name, sizeof name, "Daderi_KNOCK_UDP_%d", SnapshotSettings().Port);
  name[sizeof name - 1] = '\0';
  DeleteRuleByName(name);
}

int DeleteAllProductRules() { return RunCommand(kDeleteAllProductRules); }

// The strict step runs before the knock rules are made, so the knock rules
// the baseline leaves behind are fresh and enabled.
void ApplyFirewallBaseline(bool strictMayRun) {
  const SettingsRecord settings = SnapshotSettings();
  if (settings.SetDefaultBlockPolicy != 0) {
    RunCommand("netsh advfirewall set allprofiles state on");
    RunCommand("netsh advfirewall set allprofiles firewallpolicy blockinbound,allowoutbound");
  }
  if (settings.StrictDisableOldInboundRules != 0 && strictMayRun && !ThisThreadGivenUp()) {
    LogEvent("STRICT mode enabled: disabling all existing inbound rules.");
    RunCommand("netsh advfirewall firewall set rule name=all dir=in new enable=no");
    KeepCoreNetworkingEnabled();
  }
  PrepareKnockRules();
}

void PrepareKnockRules() {
  DeleteAllProductRules();
  RecreatePermanentKnockRule();
  AddPortKnockRule();
}
