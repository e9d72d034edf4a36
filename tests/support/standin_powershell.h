// The few PowerShell scripts the firewall stand-in plays, run on its rule
// table: one pipeline of Get-NetFirewallRule (by -Name, -DisplayName,
// -Direction, -Enabled, -Group), Where-Object with comparisons of rule
// properties joined by -and, ForEach-Object { $_.Name },
// Enable-NetFirewallRule [-PassThru] and Remove-NetFirewallRule, with
// -ErrorAction, optionally inside "try { ...; exit 0 } catch { exit 1 }".
#ifndef DADERI_TESTS_SUPPORT_STANDIN_POWERSHELL_H
#define DADERI_TESTS_SUPPORT_STANDIN_POWERSHELL_H

#include <cstdint>
#include <string>
#include <vector>

#include "standin_state.h"

struct ScriptResult {
  uint32_t exitCode;
  std::string out;
  std::string err;
  bool changed;  // the rule table was changed and must be saved
};

// A rule's properties as PowerShell shows them: Name is the rule's name,
// DisplayName its "displayname" field or else its name, Direction "Inbound"
// or "Outbound" from "dir", Enabled "False" when "enable" is "no" and "True"
// otherwise, Group its "group" field.
std::string RuleProperty(const StandinRule& rule, const std::string& property);

// Runs the script on the rules. A script outside the forms above fails with
// exit code 1 and changes nothing.
ScriptResult RunPowerShellScript(const std::string& script, std::vector<StandinRule>* rules);

// '*' and '?' wildcards, ignoring case, as PowerShell's filters match.
bool MatchesWildcard(const char* pattern, const char* text);

#endif
