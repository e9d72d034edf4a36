#include "standin_state.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Each byte that cannot stand in a line field, and the letter that stands
// for it after a backslash.
const struct {
  char byte;
  char letter;
} kEscapes[] = {{'\\', '\\'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {'\0', '0'}};

// getline drops a final empty field, so "a" followed by a tab gives one part and an empty line
// gives none.
std::vector<std::string> SplitAtTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, '\t')) parts.push_back(part);
  return parts;
}

}  // namespace

std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    bool special = false;
    // Each byte matches at most one entry, so a tab between a and b becomes a, backslash, t, b.
    for (const auto& escape : kEscapes) {
      if (c == escape.byte) {
        escaped += '\\';
        escaped += escape.letter;
        special = true;
      }
    }
    if (!special) escaped += c;
  }
  return escaped;
}

std::string Unescape(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A lone trailing backslash is kept; a backslash before a letter outside the table gives that
    // letter alone.
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      for (const auto& escape : kEscapes)
        if (c == escape.letter) c = escape.byte;
    }
    plain += c;
  }
  return plain;
}

std::string StandinRule::Field(const std::string& key) const {
  for (const auto& field : fields)
    if (field.first == key) return field.second;
  return "";
}

// Names, keys and values go unescaped, so they must hold no tab or line end for ParseRule to read
// the line back; a value may hold '=', since only the first one splits.
std::string FormatRule(const StandinRule& rule) {
  std::string line = rule.name;
  for (const auto& field : rule.fields) line += "\t" + field.first + "=" + field.second;
  return line;
}

StandinRule ParseRule(const std::string& line) {
  StandinRule rule;
  std::vector<std::string> parts = SplitAtTabs(line);
  if (parts.empty()) return rule;
  rule.name = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    size_t equals = parts[i].find('=');
    // A part without '=' is dropped.
    if (equals == std::string::npos) continue;
    rule.fields.emplace_back(parts[i].substr(0, equals), parts[i].substr(equals + 1));
  }
  return rule;
}

std::vector<StandinRule> ReadRules(const std::string& path) {
  std::vector<StandinRule> rules;
  for (const auto& line : ReadLines(path)) rules.push_back(ParseRule(line));
  return rules;
}

void WriteRules(const std::string& path, const std::vector<StandinRule>& rules) {
  std::vector<std::string> lines;
  for (const auto& rule : rules) lines.push_back(FormatRule(rule));
  WriteLines(path, lines);
}

std::string FormatScriptEntry(const ScriptEntry& entry) {
  return std::to_string(entry.exitCode) + "\t" + Escape(entry.pattern) + "\t" + Escape(entry.out) +
         "\t" + Escape(entry.err);
}

bool ParseScriptEntry(const std::string& line, ScriptEntry* entry) {
  std::vector<std::string> parts = SplitAtTabs(line);
  // Exit code and pattern are required; missing output and error fields become empty through
  // resize, and an exit code that is not a number reads as 0.
  if (parts.size() < 2) return false;
  parts.resize(4);
  entry->exitCode = static_cast<uint32_t>(strtoul(parts[0].c_str(), nullptr, 10));
  entry->pattern = Unescape(parts[1]);
  entry->out = Unescape(parts[2]);
  entry->err = Unescape(parts[3]);
  return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  // trunc replaces the whole file; each line ends in LF only.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
}

void AppendLine(const std::string& path, const std::string& line) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line << '\n';
}
