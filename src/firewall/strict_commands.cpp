#include "strict_commands.h"

#include <cstring>

#include "command_runner.h"
#include "event_log.h"
#include "given_up.h"

const char kCoreNetworkingGroup[] = "@FirewallAPI.dll,-25000";

// By Name, never by the translated display name, and never by reading
// netsh's translated output. The display-name filters leave out this
// program's rules (the baseline makes them anew); Core Networking stays
// enabled through Strict, so it needs no record. The try block gives one
// exit code for every way the listing can fail, a missing cmdlet included.
const char kListEnabledInboundRules[] =
    "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"try { "
    "Get-NetFirewallRule -Direction Inbound -Enabled True -ErrorAction Stop | Where-Object { "
    "$_.Group -ne '@FirewallAPI.dll,-25000' -and $_.DisplayName -notlike 'Daderi_*' -and "
    "$_.DisplayName -notlike 'Devededaza_*' } | ForEach-Object { $_.Name }; exit 0 } catch { "
    "exit 1 }\"";

// netsh takes the group's reference as well as its translated name, and
// needs no PowerShell cmdlets.
const char kEnableCoreNetworking[] =
    "netsh advfirewall firewall set rule group=\"@FirewallAPI.dll,-25000\" dir=in new "
    "enable=yes";

namespace {

// netsh's name= matches the display name (translated, not unique) and takes
// one rule per run; Enable-NetFirewallRule works on the identifier and takes
// many. A name that no longer exists is passed over silently by the query;
// a rule that cannot be enabled ends the run with exit code 1. The names
// printed are those enabled.
const char kEnablePrefix[] =
    "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"try { "
    "Get-NetFirewallRule -Name ";
const char kEnableSuffix[] =
    " -ErrorAction SilentlyContinue | Enable-NetFirewallRule -PassThru -ErrorAction Stop | "
    "ForEach-Object { $_.Name }; exit 0 } catch { exit 1 }\"";

constexpr size_t kShownNameMax = 120;

bool IsForbiddenInName(char c) { return strchr("\"'`*?[]", c) != nullptr; }

size_t BatchFrame() { return strlen(kEnablePrefix) + strlen(kEnableSuffix); }

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace

bool IsPassableRuleName(const std::string& name) {
  if (name.empty() || name.size() > kMaxRuleNameLength) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || IsForbiddenInName(c)) return false;
  }
  return true;
}

std::string PrintableRuleName(const std::string& name) {
  std::string shown;
  size_t n = name.size() < kShownNameMax ? name.size() : kShownNameMax;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    shown.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  if (name.size() > n) shown += "...";
  return shown;
}

std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < output.size()) {
    size_t end = output.find('\n', begin);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

bool ListEnabledInboundRules(std::vector<std::string>* names) {
  std::string output;
  names->clear();
  if (RunCommandForOutput(kListEnabledInboundRules, &output) != 0) return false;
  *names = OutputLines(output);
  return true;
}

std::vector<EnableBatch> MakeEnableBatches(const std::vector<std::string>& names) {
  std::vector<EnableBatch> batches;
  size_t length = 0;
  for (const std::string& name : names) {
    const size_t added = name.size() + 2 + 1;  // quotes and the comma before it
    if (batches.empty() || length + added > kMaxEnableCommandLength) {
      batches.push_back(EnableBatch{});
      length = BatchFrame() - 1;  // the first name has no comma
    }
    batches.back().names.push_back(name);
    length += added;
  }
  for (EnableBatch& batch : batches) {
    batch.command = kEnablePrefix;
    for (size_t i = 0; i < batch.names.size(); ++i)
      batch.command += (i > 0 ? "," : "") + Quoted(batch.names[i]);
    batch.command += kEnableSuffix;
  }
  return batches;
}

int RunEnableBatch(const EnableBatch& batch, std::vector<std::string>* enabled) {
  std::string output;
  enabled->clear();
  int exitCode = RunCommandForOutput(batch.command.c_str(), &output);
  if (exitCode != 0) return exitCode;
  for (const std::string& line : OutputLines(output)) {
    for (const std::string& name : batch.names) {
      if (line == name) {
        enabled->push_back(name);
        break;
      }
    }
  }
  return 0;
}

void KeepCoreNetworkingEnabled() {
  int exitCode = RunCommand(kEnableCoreNetworking);
  if (ThisThreadGivenUp()) return;
  if (exitCode == 0) {
    LogEvent("Core Networking rules kept enabled.");
  } else {
    LogEvent("Core Networking rules could not be enabled again: DHCP and IPv6 may stop working "
             "until they are.");
  }
}
