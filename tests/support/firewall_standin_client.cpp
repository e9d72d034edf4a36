#include "firewall_standin_client.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

// pointer_ is built from dir_.path(), so dir_ must stay declared before pointer_ for it to be
// constructed first.
FirewallStandin::FirewallStandin() : pointer_(kStandinDirVariable, dir_.path()) {}

void FirewallStandin::Script(const std::string& pattern, uint32_t exitCode, const std::string& out,
                             const std::string& err) {
  AppendLine(dir_.File(kScriptFile), FormatScriptEntry({pattern, exitCode, out, err}));
}

void FirewallStandin::Hold(const std::string& pattern) {
  WriteLines(dir_.File(kHoldFile), {Escape(pattern)});
}

// On Windows a file that a held tool has open for its next look cannot be
// removed just then, and the hold would stand for its full two minutes:
// try again until it is gone (bounded).
void FirewallStandin::Release() {
  const std::string hold = dir_.File(kHoldFile);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::error_code error;
    std::filesystem::remove(hold, error);
    if (!std::filesystem::exists(hold, error) || std::chrono::steady_clock::now() >= deadline)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

namespace {

std::vector<std::string> UnescapedLines(const std::string& path) {
  std::vector<std::string> lines = ReadLines(path);
  for (auto& line : lines) line = Unescape(line);
  return lines;
}

}  // namespace

// The tool runs in another process and leaves only a file behind: look for
// it every 10 ms.
bool FirewallStandin::WaitUntilHeld(const std::string& text, int timeoutMs) const {
  // The file is read at least once even with a zero timeout, since the deadline is checked only
  // after each look.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (const std::string& line : UnescapedLines(dir_.File(kWaitingFile)))
      if (line.find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> FirewallStandin::Journal() const {
  return UnescapedLines(dir_.File(kJournalFile));
}

std::vector<std::string> FirewallStandin::Programs() const {
  return UnescapedLines(dir_.File(kProgramsFile));
}

void FirewallStandin::ClearJournal() {
  // Both files are cleared together so that the nth journal line still pairs with the nth program
  // path.
  WriteLines(dir_.File(kJournalFile), {});
  WriteLines(dir_.File(kProgramsFile), {});
}

std::vector<StandinRule> FirewallStandin::Rules() const { return ReadRules(dir_.File(kRulesFile)); }

std::vector<std::string> FirewallStandin::RuleNames() const {
  std::vector<std::string> names;
  for (const auto& rule : Rules()) names.push_back(rule.name);
  return names;
}

void FirewallStandin::SeedRule(const StandinRule& rule) {
  // Appended after any rules already in the table, so the seeded rule comes last in Rules().
  AppendLine(dir_.File(kRulesFile), FormatRule(rule));
}

std::string FirewallStandin::ProfileSetting(const std::string& key) const {
  for (const auto& line : ReadLines(dir_.File(kProfilesFile)))
    if (line.compare(0, key.size() + 1, key + "\t") == 0) return line.substr(key.size() + 1);
  return "";
}

void FirewallStandin::SeedProfile(const std::string& profile, const std::string& state,
                                  const std::string& policy) {
  const std::string prefix = profile + "profile ";
  std::vector<std::string> kept;
  for (const auto& line : ReadLines(dir_.File(kProfilesFile)))
    if (line.compare(0, prefix.size(), prefix) != 0) kept.push_back(line);
  kept.push_back(prefix + "state\t" + state);
  kept.push_back(prefix + "firewallpolicy\t" + policy);
  WriteLines(dir_.File(kProfilesFile), kept);
}
