// The files in which the firewall stand-in keeps its journal, rule table,
// profile settings and script, in the directory named by DADERI_STANDIN_DIR;
// shared by the stand-in and the tests that script and read it.
#ifndef DADERI_TESTS_SUPPORT_STANDIN_STATE_H
#define DADERI_TESTS_SUPPORT_STANDIN_STATE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr char kStandinDirVariable[] = "DADERI_STANDIN_DIR";
// In the Windows directory, naming the directory to the stand-ins that a
// service starts: a service inherits no environment of the test.
constexpr char kServiceStandinDirFile[] = "daderi_standin_dir.txt";

constexpr char kJournalFile[] = "journal.txt";    // each command line, escaped
constexpr char kProgramsFile[] = "programs.txt";  // the executable that ran it
constexpr char kRulesFile[] = "rules.txt";        // one rule per line
constexpr char kProfilesFile[] = "profiles.txt";  // "advfirewall set" values
constexpr char kScriptFile[] = "script.txt";      // scripted results
constexpr char kHoldFile[] = "hold.txt";          // the pattern of a held command
constexpr char kWaitingFile[] = "waiting.txt";    // each command line held, escaped

// One firewall rule: its name and the other key=value pairs of its add
// command (keys in lower case), in the order given.
struct StandinRule {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;

  // The value of a key, or the empty text.
  std::string Field(const std::string& key) const;
};

std::string FormatRule(const StandinRule& rule);
StandinRule ParseRule(const std::string& line);
std::vector<StandinRule> ReadRules(const std::string& path);
void WriteRules(const std::string& path, const std::vector<StandinRule>& rules);

// A command line that contains pattern is not carried out: the stand-in
// writes out to standard output, err to standard error, and exits with
// exitCode. The first entry that matches counts.
struct ScriptEntry {
  std::string pattern;
  uint32_t exitCode;
  std::string out;
  std::string err;
};

std::string FormatScriptEntry(const ScriptEntry& entry);
bool ParseScriptEntry(const std::string& line, ScriptEntry* entry);

// Texts in these files may hold any byte (a command line, an output); each
// is kept on one line with backslash escapes and no tab of its own.
std::string Escape(const std::string& text);
std::string Unescape(const std::string& text);

// Whole lines without their line feed; empty when the file is absent.
std::vector<std::string> ReadLines(const std::string& path);
void WriteLines(const std::string& path, const std::vector<std::string>& lines);
void AppendLine(const std::string& path, const std::string& line);

#endif
