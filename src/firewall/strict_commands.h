// The commands around Strict: listing the enabled inbound rules by their
// Name (the identifier, the same in every language of Windows), enabling
// rules again by Name in batches, and keeping Windows' Core Networking rules
// enabled when every other inbound rule is switched off.
#ifndef DADERI_FIREWALL_STRICT_COMMANDS_H
#define DADERI_FIREWALL_STRICT_COMMANDS_H

#include <cstddef>
#include <string>
#include <vector>

// The longest rule name passed on; the names the firewall's own prompts give
// (protocol, a GUID and a program path) stay well below it.
constexpr size_t kMaxRuleNameLength = 1024;
// The longest enable command: whole in its "CMD: " log line (2047 characters)
// and far below the runner's 4095 and Windows' 32767.
constexpr size_t kMaxEnableCommandLength = 2000;

// The language-independent reference of the Core Networking rule group.
extern const char kCoreNetworkingGroup[];
// The listing command and the command that enables Core Networking again.
extern const char kListEnabledInboundRules[];
extern const char kEnableCoreNetworking[];

// True when a name may stand between single quotes in the enable command:
// 1 to kMaxRuleNameLength printable ASCII characters, no blank at either end,
// and none of " (ends the command-line argument), ' (ends the PowerShell
// text), ` * ? [ ] (wildcards and their escape: one name must never match
// other rules).
bool IsPassableRuleName(const std::string& name);

// A name as it may appear in a log line: at most 120 characters (then
// "..."), every byte that is not printable ASCII shown as '?'.
std::string PrintableRuleName(const std::string& name);

// The lines of a tool's output without their CR LF; empty lines left out.
std::vector<std::string> OutputLines(const std::string& output);

// Runs the listing of the enabled inbound rules, leaving out this program's
// rules and the Core Networking group. True, with the raw output lines in
// *names, when it succeeded.
bool ListEnabledInboundRules(std::vector<std::string>* names);

// One enable command and the names it carries.
struct EnableBatch {
  std::string command;
  std::vector<std::string> names;
};

// Splits passable names into as few commands as fit kMaxEnableCommandLength,
// keeping their order; each name in exactly one.
std::vector<EnableBatch> MakeEnableBatches(const std::vector<std::string>& names);

// Runs one batch. Its exit code; on 0, *enabled holds the batch's names that
// the firewall enabled (the rest no longer exist).
int RunEnableBatch(const EnableBatch& batch, std::vector<std::string>* enabled);

// Enables the inbound Core Networking rules again after the Strict command;
// logs "Core Networking rules kept enabled." or the failure.
void KeepCoreNetworkingEnabled();

#endif
