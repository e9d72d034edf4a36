#include "firewall_rules.h"

#include <cstdio>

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

const char* const kAllowProtocols[] = {"TCP", "UDP", "ICMPv4"};

void DeleteRuleByName(const char* name) {
  char command[1024];
  snprintf(command, sizeof command, "netsh advfirewall firewall delete rule name=\"%s\"", name);
  command[sizeof command - 1] = '\0';
  RunCommand(command);
}

// Adds one allow rule for traffic from an address; the match is a protocol
// with or without ICMP type and code. Returns the tool's exit code.
int AddRuleForAddress(const char* name, const char* protocol, const char* address) {
  char command[2048];
  snprintf(command, sizeof command,
           "netsh advfirewall firewall add rule name=\"%s\" dir=in action=allow protocol=%s "
           "remoteip=%s profile=any enable=yes",
           name, protocol, address);
  command[sizeof command - 1] = '\0';
  return RunCommand(command);
}

// The echo request alone first; firewalls that refuse a type and code get
// the rule for every ICMPv4 type instead.
void AddIcmpRule(const char* address) {
  char name[256];
  MakeAllowRuleName("ICMPv4", address, name);
  if (AddRuleForAddress(name, "ICMPv4:8,0", address) != 0) {
    if (ThisThreadGivenUp()) return;
    LogEvent("ICMPv4 Echo rule failed. Trying fallback ICMPv4 all-types rule.");
    if (AddRuleForAddress(name, "ICMPv4", address) != 0) {
      LogEvent("ICMPv4 allow rule failed for IP: %s", address);
      return;
    }
  }
  LogEvent("ICMPv4 allow rule added for IP: %s", address);
}

}  // namespace

void MakeAllowRuleName(const char* protocol, const char* address, char* name) {
  char underscored[128];
  CopyText(underscored, sizeof underscored, address);
  for (char* c = underscored; *c != '\0'; ++c)
    if (*c == '.') *c = '_';
  snprintf(name, 256, "Daderi_ALLOW_%s_%s", protocol, underscored);
  name[255] = '\0';
}

void DeleteAllowRules(const char* address) {
  char name[256];
  for (const char* protocol : kAllowProtocols) {
    MakeAllowRuleName(protocol, address, name);
    DeleteRuleByName(name);
  }
}

void AddAllowRules(const char* address) {
  DeleteAllowRules(address);
  char name[256];
  MakeAllowRuleName("TCP", address, name);
  AddRuleForAddress(name, "TCP", address);
  MakeAllowRuleName("UDP", address, name);
  AddRuleForAddress(name, "UDP", address);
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
