// The firewall stand-in: plays netsh and powershell.exe for the tests. It
// journals every command line it receives, keeps a table of firewall rules by
// name, and answers from a script where one matches; see standin_state.h and,
// for the PowerShell it understands, standin_powershell.h.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "standin_platform.h"
#include "standin_powershell.h"
#include "standin_state.h"
#include "windows_command_line.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<std::string> Words;
typedef std::vector<std::pair<std::string, std::string>> KeyValues;

struct Outcome {
  uint32_t exitCode;
  std::string out;
  std::string err;
};

const char kOk[] = "Ok.\r\n\r\n";
const char kNoMatch[] = "\r\nNo rules match the specified criteria.\r\n\r\n";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string Join(const Words& words, size_t from) {
  std::string text;
  for (size_t i = from; i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
  return text;
}

Words SplitCommandLine(const std::string& commandLine) {
  std::vector<char> storage(commandLine.size() + 2);
  std::vector<char*> argv(commandLine.size() / 2 + 3);
  int count = SplitWindowsCommandLine(commandLine.c_str(), storage.data(), storage.size(),
                                      argv.data(), argv.size());
  return Words(argv.begin(), argv.begin() + (count > 0 ? count : 0));
}

// "C:\windows\system32\netsh.exe" and "netsh" both name netsh.
std::string ToolName(const std::string& program) {
  size_t slash = program.find_last_of("\\/");
  std::string name = Lower(slash == std::string::npos ? program : program.substr(slash + 1));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
    name.resize(name.size() - 4);
  return name;
}

// Serialises the runs that share one state directory: the program may start
// one tool from its window and another from its worker at the same time.
class StateLock {
 public:
  explicit StateLock(const fs::path& dir) : path_(dir / "lock") {
    for (int attempt = 0; attempt < 20000; ++attempt) {
      std::error_code error;
      if (fs::create_directory(path_, error)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A stand-in that died holding the lock must not block every later run.
  }
  ~StateLock() {
    std::error_code error;
    fs::remove(path_, error);
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  fs::path path_;
};

class State {
 public:
  explicit State(const fs::path& dir) : dir_(dir) {}

  std::string File(const char* name) const { return (dir_ / name).string(); }

  std::vector<StandinRule> Rules() const { return ReadRules(File(kRulesFile)); }
  void SaveRules(const std::vector<StandinRule>& rules) const {
    WriteRules(File(kRulesFile), rules);
  }

  bool Scripted(const std::string& commandLine, Outcome* outcome) const {
    ScriptEntry entry;
    for (const auto& line : ReadLines(File(kScriptFile))) {
      if (!ParseScriptEntry(line, &entry)) continue;
      if (commandLine.find(entry.pattern) == std::string::npos) continue;
      *outcome = {entry.exitCode, entry.out, entry.err};
      return true;
    }
    return false;
  }

  // A command that matches the held pattern waits before it is carried out,
  // for as long as the hold stands (two minutes at most), so that a test can
  // keep a firewall tool busy.
  // Each held command line is noted in the waiting file once, so that a test
  // can see the tool is running and held.
  void WaitWhileHeld(const std::string& commandLine) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool noted = false;
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<std::string> held = ReadLines(File(kHoldFile));
      if (held.empty() || commandLine.find(Unescape(held[0])) == std::string::npos) return;
      if (!noted) AppendLine(File(kWaitingFile), Escape(commandLine));
      noted = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  fs::path dir_;
};

Outcome Failure(const std::string& out) { return {1, out, ""}; }

bool ParseKeyValues(const Words& words, size_t from, size_t to, KeyValues* pairs) {
  for (size_t i = from; i < to; ++i) {
    size_t equals = words[i].find('=');
    if (equals == std::string::npos || equals == 0) return false;
    pairs->emplace_back(Lower(words[i].substr(0, equals)), words[i].substr(equals + 1));
  }
  return true;
}

std::string ValueOf(const KeyValues& pairs, const std::string& key) {
  for (const auto& pair : pairs)
    if (pair.first == key) return pair.second;
  return "";
}

// name=all matches every rule; every other key must match its field.
bool RuleMatches(const StandinRule& rule, const KeyValues& filters) {
  for (const auto& filter : filters) {
    if (filter.first == "name") {
      if (!SameIgnoringCase(filter.second, "all") && !SameIgnoringCase(filter.second, rule.name))
        return false;
    } else if (!SameIgnoringCase(filter.second, rule.Field(filter.first))) {
      return false;
    }
  }
  return true;
}

Outcome AddRule(const State& state, const KeyValues& pairs) {
  if (ValueOf(pairs, "name").empty() || ValueOf(pairs, "dir").empty() ||
      ValueOf(pairs, "action").empty())
    return Failure("A rule needs name, dir and action.\r\n");
  StandinRule rule;
  for (const auto& pair : pairs) {
    if (pair.first == "name") {
      rule.name = pair.second;
    } else {
      rule.fields.push_back(pair);
    }
  }
  // Like the real firewall, a second rule of the same name is a second rule.
  std::vector<StandinRule> rules = state.Rules();
  rules.push_back(rule);
  state.SaveRules(rules);
  return {0, kOk, ""};
}

Outcome DeleteRules(const State& state, const KeyValues& filters) {
  if (ValueOf(filters, "name").empty()) return Failure("A rule to delete needs a name.\r\n");
  std::vector<StandinRule> kept;
  size_t deleted = 0;
  for (const auto& rule : state.Rules()) {
    if (RuleMatches(rule, filters)) {
      ++deleted;
    } else {
      kept.push_back(rule);
    }
  }
  if (deleted == 0) return Failure(kNoMatch);
  state.SaveRules(kept);
  return {0, "\r\nDeleted " + std::to_string(deleted) + " rule(s).\r\n" + kOk, ""};
}

void SetField(StandinRule* rule, const std::pair<std::string, std::string>& change) {
  if (change.first == "name") {
    rule->name = change.second;
    return;
  }
  for (auto& field : rule->fields) {
    if (field.first == change.first) {
      field.second = change.second;
      return;
    }
  }
  rule->fields.push_back(change);
}

// By name, or by group as netsh takes a group's reference.
Outcome SetRules(const State& state, const KeyValues& filters, const KeyValues& changes) {
  if ((ValueOf(filters, "name").empty() && ValueOf(filters, "group").empty()) || changes.empty())
    return Failure("A rule to set needs a name or a group and new values.\r\n");
  std::vector<StandinRule> rules = state.Rules();
  size_t updated = 0;
  for (auto& rule : rules) {
    if (!RuleMatches(rule, filters)) continue;
    for (const auto& change : changes) SetField(&rule, change);
    ++updated;
  }
  if (updated == 0) return Failure(kNoMatch);
  state.SaveRules(rules);
  return {0, "\r\nUpdated " + std::to_string(updated) + " rule(s).\r\n" + kOk, ""};
}

const char* const kProfiles[] = {"domain", "private", "public"};

void KeepProfileValue(Words* lines, const std::string& key, const std::string& value) {
  Words kept;
  for (const auto& line : *lines)
    if (line.compare(0, key.size() + 1, key + "\t") != 0) kept.push_back(line);
  kept.push_back(key + "\t" + value);
  *lines = kept;
}

std::string ProfileValue(const State& state, const std::string& key) {
  for (const auto& line : ReadLines(state.File(kProfilesFile)))
    if (line.compare(0, key.size() + 1, key + "\t") == 0) return line.substr(key.size() + 1);
  return "";
}

// "netsh advfirewall set allprofiles state on" keeps "allprofiles state" = "on",
// and, as the firewall does, the same for each of the three profiles.
Outcome SetProfile(const State& state, const Words& words) {
  const std::string profile = Lower(words[3]);
  const std::string setting = Lower(words[4]);
  std::string value = Join(words, 5);
  Words lines = ReadLines(state.File(kProfilesFile));
  KeepProfileValue(&lines, profile + " " + setting, value);
  if (profile == "allprofiles")
    for (const char* each : kProfiles)
      KeepProfileValue(&lines, std::string(each) + "profile " + setting, value);
  WriteLines(state.File(kProfilesFile), lines);
  return {0, kOk, ""};
}

// Netsh's words as Get-NetFirewallProfile shows them; a word it does not
// know as "?", which no listing reader takes.
std::string EnabledNumber(const std::string& netshState) {
  const std::string value = Lower(netshState);
  if (value.empty() || value == "on") return "1";  // a fresh firewall is on
  if (value == "off") return "0";
  if (value == "notconfigured") return "2";
  return "?";
}

std::string ActionName(const std::string& netshAction) {
  const std::string value = Lower(netshAction);
  if (value.empty() || value == "notconfigured") return "NotConfigured";
  if (value == "blockinbound" || value == "blockinboundalways" || value == "blockoutbound")
    return "Block";
  if (value == "allowinbound" || value == "allowoutbound") return "Allow";
  return "?";
}

// Get-NetFirewallProfile ... | ForEach-Object { (...) -join ' ' }: one line
// "<Name> <Enabled as a number> <inbound> <outbound>" for each profile.
Outcome ListProfiles(const State& state) {
  std::string out;
  for (const char* each : kProfiles) {
    std::string prefix = std::string(each) + "profile ";
    std::string policy = ProfileValue(state, prefix + "firewallpolicy");
    size_t comma = policy.find(',');
    std::string inbound = comma == std::string::npos ? policy : policy.substr(0, comma);
    std::string outbound = comma == std::string::npos ? "" : policy.substr(comma + 1);
    std::string name = each;
    name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
    out += name + " " + EnabledNumber(ProfileValue(state, prefix + "state")) + " " +
           ActionName(inbound) + " " + ActionName(outbound) + "\r\n";
  }
  return {0, out, ""};
}

Outcome Reset(const State& state) {
  WriteLines(state.File(kRulesFile), {});
  WriteLines(state.File(kProfilesFile), {});
  return {0, kOk, ""};
}

// The rule commands: "add rule", "delete rule" and "set rule ... new ...".
Outcome RuleCommand(const State& state, const Words& words) {
  const std::string verb = Lower(words[2]);
  size_t newAt = words.size();
  for (size_t i = 4; i < words.size(); ++i)
    if (Lower(words[i]) == "new") newAt = i;
  KeyValues filters;
  KeyValues changes;
  if (!ParseKeyValues(words, 4, newAt, &filters) ||
      (newAt < words.size() && !ParseKeyValues(words, newAt + 1, words.size(), &changes)))
    return Failure("A value is not in the form key=value.\r\n");
  if (verb == "add" && newAt == words.size()) return AddRule(state, filters);
  if (verb == "delete" && newAt == words.size()) return DeleteRules(state, filters);
  if (verb == "set" && newAt < words.size()) return SetRules(state, filters, changes);
  return Failure("The following command was not found: " + Join(words, 1) + ".\r\n");
}

Outcome Netsh(const State& state, const Words& words) {
  const size_t n = words.size();
  if (n >= 3 && Lower(words[1]) == "advfirewall") {
    const std::string what = Lower(words[2]);
    if (what == "reset" && n == 3) return Reset(state);
    if (what == "set" && n >= 6) return SetProfile(state, words);
    if (what == "firewall" && n >= 5 && Lower(words[4]) == "rule") {
      Words ruleWords(words.begin() + 1, words.end());
      return RuleCommand(state, ruleWords);
    }
  }
  return Failure("The following command was not found: " + Join(words, 1) + ".\r\n");
}

// The scripts of standin_powershell.h, on the rule table.
Outcome PowerShell(const State& state, const Words& words) {
  size_t command = 1;
  while (command < words.size() && Lower(words[command]) != "-command") ++command;
  std::string script = Join(words, command + 1);
  if (Lower(script.substr(0, 22)) == "get-netfirewallprofile") return ListProfiles(state);
  std::vector<StandinRule> rules = state.Rules();
  ScriptResult result = RunPowerShellScript(Join(words, command + 1), &rules);
  if (result.changed) state.SaveRules(rules);
  return {result.exitCode, result.out, result.err};
}

Outcome CarryOut(const State& state, const std::string& commandLine) {
  Words words = SplitCommandLine(commandLine);
  std::string tool = words.empty() ? "" : ToolName(words[0]);
  if (tool == "netsh") return Netsh(state, words);
  if (tool == "powershell") return PowerShell(state, words);
  return {1, "", "The firewall stand-in does not play \"" + tool + "\".\r\n"};
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryOutput();
  const std::string commandLine = OwnCommandLine(argc, argv);
  const char* variable = getenv(kStandinDirVariable);
  const std::string serviceDir = variable == nullptr || *variable == '\0' ? ServiceStateDir() : "";
  const char* dir = serviceDir.empty() ? variable : serviceDir.c_str();
  if (dir == nullptr || *dir == '\0') {
    fprintf(stderr, "firewall stand-in: %s is not set\r\n", kStandinDirVariable);
    return 1;
  }

  State state{fs::path(dir)};
  state.WaitWhileHeld(commandLine);
  Outcome outcome;
  {
    StateLock lock{fs::path(dir)};
    AppendLine(state.File(kJournalFile), Escape(commandLine));
    AppendLine(state.File(kProgramsFile), Escape(OwnProgramPath()));
    if (!state.Scripted(commandLine, &outcome)) outcome = CarryOut(state, commandLine);
  }
  fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
  fflush(stdout);
  fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
  fflush(stderr);
  return static_cast<int>(outcome.exitCode);
}
