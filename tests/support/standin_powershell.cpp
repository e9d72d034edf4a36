#include "standin_powershell.h"

#include <cctype>

namespace {

enum class TokenKind { kWord, kString, kMark };

struct Token {
  TokenKind kind;
  std::string text;
};

typedef std::vector<Token> Tokens;

// Goes through unsigned char so bytes above 127 never hand tolower a negative value.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsMark(char c) { return c == '{' || c == '}' || c == '|' || c == ';' || c == ','; }

// Single-quoted strings (two quotes stand for one), the marks { } | ; , and
// words of anything else; false for a string left open.
bool Tokenize(const std::string& script, Tokens* tokens) {
  size_t i = 0;
  while (i < script.size()) {
    char c = script[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '\'') {
      std::string text;
      for (++i;; ++i) {
        if (i >= script.size()) return false;
        if (script[i] != '\'') {
          text += script[i];
        } else if (i + 1 < script.size() && script[i + 1] == '\'') {
          text += '\'';
          ++i;
        } else {
          break;
        }
      }
      // Steps past the closing quote; nothing joins a string to what follows, so 'a'b gives a
      // string and then a word.
      ++i;
      tokens->push_back({TokenKind::kString, text});
    } else if (IsMark(c)) {
      tokens->push_back({TokenKind::kMark, std::string(1, c)});
      ++i;
    } else {
      // A word runs until a blank, quote or mark, so -Name and $_.Name each stay one token and x,y
      // splits at the comma.
      size_t end = i;
      while (end < script.size() && script[end] != ' ' && script[end] != '\t' &&
             script[end] != '\'' && !IsMark(script[end]))
        ++end;
      tokens->push_back({TokenKind::kWord, script.substr(i, end - i)});
      i = end;
    }
  }
  return true;
}

bool IsMarkToken(const Tokens& t, size_t i, const char* mark) {
  return i < t.size() && t[i].kind == TokenKind::kMark && t[i].text == mark;
}

bool IsWord(const Tokens& t, size_t i, const char* word) {
  return i < t.size() && t[i].kind == TokenKind::kWord && Lower(t[i].text) == word;
}

// An entry that is one mark character must meet a mark token; any other entry must meet a word
// token equal to it after lowering the token, so entries must be written in lower case.
bool Matches(const Tokens& t, size_t at, const std::vector<const char*>& words) {
  for (size_t k = 0; k < words.size(); ++k) {
    const char* w = words[k];
    bool mark = IsMark(w[0]) && w[1] == '\0';
    if (mark ? !IsMarkToken(t, at + k, w) : !IsWord(t, at + k, w)) return false;
  }
  return true;
}

// "try { BODY ; exit 0 } catch { exit 1 }": *body gets BODY.
bool Unwrap(const Tokens& t, Tokens* body) {
  const std::vector<const char*> head = {"try", "{"};
  const std::vector<const char*> tail = {";", "exit", "0", "}", "catch", "{", "exit", "1", "}"};
  // Both ends must match, and the size test keeps head and tail from overlapping; the body is what
  // lies between, so "try { X ; exit 0 } catch { exit 1 }" gives X.
  if (t.size() < head.size() + tail.size() || !Matches(t, 0, head) ||
      !Matches(t, t.size() - tail.size(), tail))
    return false;
  body->assign(t.begin() + head.size(), t.end() - tail.size());
  return true;
}

enum class OnError { kContinue, kSilent, kStop };

// The value handed from one stage to the next: rule indexes until ForEach-Object turns them into
// text, after which the rule-taking stages are treated as unknown.
struct Flow {
  std::vector<size_t> rules;  // indexes into the table
  std::vector<std::string> text;
  bool isText = false;
};

// errorWritten drives the exit code, terminated stops the pipeline, changed tells the caller to
// save the table, and unknown makes the whole script fail as unrunnable.
struct Run {
  std::vector<StandinRule>* rules;
  std::string out, err;
  bool errorWritten = false;
  bool terminated = false;
  bool changed = false;
  bool unknown = false;

  // SilentlyContinue drops the message without setting errorWritten; Stop also ends the pipeline;
  // each message ends in CR LF.
  void Error(const std::string& message, OnError onError) {
    if (onError == OnError::kSilent) return;
    if (onError == OnError::kStop) terminated = true;
    err += message + "\r\n";
    errorWritten = true;
  }
};

// The stages of a pipeline, split at '|' outside braces.
std::vector<Tokens> Stages(const Tokens& t) {
  // Depth counts braces so a '|' inside a Where-Object block stays in its stage; an empty body
  // still gives one empty stage, which Stage marks unknown.
  std::vector<Tokens> stages(1);
  int depth = 0;
  for (const Token& token : t) {
    if (token.kind == TokenKind::kMark && token.text == "{") ++depth;
    if (token.kind == TokenKind::kMark && token.text == "}") --depth;
    if (depth == 0 && token.kind == TokenKind::kMark && token.text == "|") {
      stages.emplace_back();
    } else {
      stages.back().push_back(token);
    }
  }
  return stages;
}

// Only these three names, in any case, are read; anything else leaves *onError as it was and
// fails.
bool ReadOnError(const Token& value, OnError* onError) {
  std::string v = Lower(value.text);
  if (v == "silentlycontinue") *onError = OnError::kSilent;
  else if (v == "stop") *onError = OnError::kStop;
  else if (v == "continue") *onError = OnError::kContinue;
  else return false;
  return true;
}

// A value list: 'a','b' or a single word or string. Advances i past it.
std::vector<std::string> ReadList(const Tokens& t, size_t* i) {
  // Stops at a leading mark or after a value not followed by a comma, so a parameter followed by a
  // mark or the end gets an empty list.
  std::vector<std::string> values;
  while (*i < t.size() && t[*i].kind != TokenKind::kMark) {
    values.push_back(t[*i].text);
    ++*i;
    if (!IsMarkToken(t, *i, ",")) break;
    ++*i;
  }
  return values;
}

struct Query {
  std::vector<std::string> names;
  std::string displayName, direction, enabled, group;
  OnError onError = OnError::kContinue;
};

// Starts past the command name and reads parameter and value pairs; every parameter needs a value,
// only -Name keeps the whole list, and an unknown parameter or ErrorAction value fails the query.
bool ReadQuery(const Tokens& t, Query* q) {
  size_t i = 1;
  while (i < t.size()) {
    std::string parameter = Lower(t[i].text);
    ++i;
    std::vector<std::string> values = ReadList(t, &i);
    if (values.empty()) return false;
    if (parameter == "-name") q->names = values;
    else if (parameter == "-displayname") q->displayName = values[0];
    else if (parameter == "-direction") q->direction = values[0];
    else if (parameter == "-enabled") q->enabled = values[0];
    else if (parameter == "-group") q->group = values[0];
    else if (parameter != "-erroraction" || !ReadOnError({TokenKind::kWord, values[0]}, &q->onError))
      return false;
  }
  return true;
}

// Direction, Enabled and Group compare whole values ignoring case, without wildcards; an empty one
// filters nothing.
bool PassesQuery(const StandinRule& rule, const Query& q) {
  auto same = [](const std::string& a, const std::string& b) { return Lower(a) == Lower(b); };
  if (!q.direction.empty() && !same(q.direction, RuleProperty(rule, "direction"))) return false;
  if (!q.enabled.empty() && !same(q.enabled, RuleProperty(rule, "enabled"))) return false;
  if (!q.group.empty() && !same(q.group, RuleProperty(rule, "group"))) return false;
  return true;
}

std::string NotFound(const std::string& property, const std::string& value) {
  return "Get-NetFirewallRule : No MSFT_NetFirewallRule objects found with property '" + property +
         "' equal to '" + value + "'.";
}

// -Name goes before -DisplayName, which goes before listing all rules; each pattern adds every
// rule it hits, so a rule matching two names appears twice, and a pattern with no hit writes the
// not-found error under the query's ErrorAction.
void GetRules(Run* run, const Tokens& t, Flow* flow) {
  Query q;
  if (!ReadQuery(t, &q)) {
    run->unknown = true;
    return;
  }
  const std::vector<StandinRule>& rules = *run->rules;
  auto select = [&](const std::string& property, const std::string& pattern) {
    bool found = false;
    for (size_t r = 0; r < rules.size(); ++r) {
      if (!MatchesWildcard(pattern.c_str(), RuleProperty(rules[r], property).c_str())) continue;
      if (!PassesQuery(rules[r], q)) continue;
      flow->rules.push_back(r);
      found = true;
    }
    if (!found) run->Error(NotFound(property, pattern), q.onError);
  };
  if (!q.names.empty()) {
    for (const std::string& name : q.names) select("Name", name);
  } else if (!q.displayName.empty()) {
    select("DisplayName", q.displayName);
  } else {
    for (size_t r = 0; r < rules.size(); ++r)
      if (PassesQuery(rules[r], q)) flow->rules.push_back(r);
  }
}

// { $_.Prop -op 'value' [-and ...] }
bool PassesWhere(const StandinRule& rule, const Tokens& t, bool* known) {
  *known = false;
  // Clauses are read four tokens at a time: in Where-Object { $_.Direction -eq 'Inbound' -and
  // $_.Enabled -eq 'True' } the clauses sit at 2 to 4 and 6 to 8, -and at 5 and the closing brace
  // at 9; *known is set only when the whole block parses.
  if (t.size() < 3 || !IsMarkToken(t, 1, "{") || !IsMarkToken(t, t.size() - 1, "}")) return false;
  bool all = true;
  for (size_t i = 2; i + 1 < t.size(); i += 4) {
    // The i + 2 test keeps the operand before the closing brace, so a clause cut short is unknown
    // instead of reading past the block.
    if (t[i].text.compare(0, 3, "$_.") != 0 || i + 2 >= t.size() - 1) return false;
    if (t[i + 2].kind != TokenKind::kString) return false;
    std::string value = RuleProperty(rule, t[i].text.substr(3));
    std::string op = Lower(t[i + 1].text);
    const std::string& operand = t[i + 2].text;
    bool pass;
    // -eq and -ne ignore case; -like and -notlike use the quoted operand as the wildcard pattern.
    if (op == "-eq") pass = Lower(value) == Lower(operand);
    else if (op == "-ne") pass = Lower(value) != Lower(operand);
    else if (op == "-like") pass = MatchesWildcard(operand.c_str(), value.c_str());
    else if (op == "-notlike") pass = !MatchesWildcard(operand.c_str(), value.c_str());
    else return false;
    // Later clauses are still parsed after one fails, so a malformed later clause makes the script
    // unknown even when the answer is already false.
    all = all && pass;
    if (i + 3 < t.size() - 1 && !IsWord(t, i + 3, "-and")) return false;
  }
  *known = true;
  return all;
}

// Dispatches by command name ignoring case; a command the flow cannot take, such as a rule stage
// after text was made, marks the run unknown.
void Stage(Run* run, const Tokens& t, Flow* flow) {
  std::string command = t.empty() ? "" : Lower(t[0].text);
  std::vector<StandinRule>& rules = *run->rules;
  if (command == "get-netfirewallrule") {
    GetRules(run, t, flow);
  } else if (command == "where-object" && !flow->isText) {
    std::vector<size_t> kept;
    for (size_t r : flow->rules) {
      bool known = false;
      if (PassesWhere(rules[r], t, &known)) kept.push_back(r);
      if (!known) run->unknown = true;
    }
    flow->rules = kept;
  } else if (command == "foreach-object" && !flow->isText &&
             Matches(t, 1, {"{", "$_.name", "}"}) && t.size() == 4) {
    for (size_t r : flow->rules) flow->text.push_back(rules[r].name);
    flow->isText = true;
  } else if (command == "enable-netfirewallrule" && !flow->isText) {
    bool passThru = false;
    OnError onError = OnError::kContinue;
    // Only -PassThru and -ErrorAction followed by a known value are accepted; any other token is
    // unknown.
    for (size_t i = 1; i < t.size(); ++i) {
      if (IsWord(t, i, "-passthru")) passThru = true;
      else if (IsWord(t, i, "-erroraction") && i + 1 < t.size() && ReadOnError(t[i + 1], &onError)) ++i;
      else run->unknown = true;
    }
    for (size_t r : flow->rules) {
      bool set = false;
      // Every "enable" field of the rule becomes yes, and one is appended when there is none, so
      // RuleProperty then shows Enabled as True.
      for (auto& field : rules[r].fields) {
        if (field.first != "enable") continue;
        field.second = "yes";
        set = true;
      }
      if (!set) rules[r].fields.emplace_back("enable", "yes");
    }
    run->changed = run->changed || !flow->rules.empty();
    // Without -PassThru the stage outputs nothing, so a following ForEach-Object writes no names.
    if (!passThru) flow->rules.clear();
  } else if (command == "remove-netfirewallrule" && t.size() == 1 && !flow->isText) {
    // Marking by index and rebuilding keeps the other rules in order and removes a rule once even
    // when GetRules listed it twice; the indexes are stale afterwards, so the flow is emptied.
    std::vector<bool> gone(rules.size(), false);
    for (size_t r : flow->rules) gone[r] = true;
    std::vector<StandinRule> kept;
    for (size_t r = 0; r < rules.size(); ++r)
      if (!gone[r]) kept.push_back(rules[r]);
    run->changed = run->changed || kept.size() != rules.size();
    rules = kept;
    flow->rules.clear();
  } else {
    run->unknown = true;
  }
}

}  // namespace

// Recursive: '*' either matches nothing or takes one character and tries again, '?' takes any one
// character, and others compare ignoring case, so Daderi_* matches daderi_ALLOW_TCP.
bool MatchesWildcard(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*')
    return MatchesWildcard(pattern + 1, text) ||
           (*text != '\0' && MatchesWildcard(pattern, text + 1));
  if (*text == '\0') return false;
  if (*pattern != '?' &&
      tolower(static_cast<unsigned char>(*pattern)) != tolower(static_cast<unsigned char>(*text)))
    return false;
  return MatchesWildcard(pattern + 1, text + 1);
}

// The property name is lowered, so $_.Name and $_.name agree; an unknown property gives an empty
// string for the comparisons to use.
std::string RuleProperty(const StandinRule& rule, const std::string& property) {
  const std::string p = Lower(property);
  if (p == "name") return rule.name;
  if (p == "displayname") {
    std::string shown = rule.Field("displayname");
    return shown.empty() ? rule.name : shown;
  }
  if (p == "direction") return rule.Field("dir") == "out" ? "Outbound" : "Inbound";
  if (p == "enabled") return Lower(rule.Field("enable")) == "no" ? "False" : "True";
  if (p == "group") return rule.Field("group");
  return "";
}

ScriptResult RunPowerShellScript(const std::string& script, std::vector<StandinRule>* rules) {
  // The fixed answer for any script outside the known forms: exit code 1, the script echoed on
  // stderr and no change reported.
  const ScriptResult unknown = {1, "", "The stand-in cannot run: " + script + "\r\n", false};
  Tokens tokens;
  if (!Tokenize(script, &tokens) || tokens.empty()) return unknown;
  Tokens body;
  const bool wrapped = Unwrap(tokens, &body);
  if (!wrapped) body = tokens;

  // Stages work on a copy, so an unknown stage met after a change leaves the caller's table
  // untouched.
  std::vector<StandinRule> table = *rules;
  Run run;
  run.rules = &table;
  Flow flow;
  for (const Tokens& stage : Stages(body)) {
    Stage(&run, stage, &flow);
    if (run.unknown) return unknown;
    if (run.terminated) break;
  }
  if (run.terminated) {
    // A terminating error ends the pipeline where it stood; what it had done stays.
    *rules = table;
    // Inside the try frame a terminating error gives exit 1 with no stderr, as the catch block
    // does; outside it the error text is shown; output is dropped either way.
    return {1, "", wrapped ? "" : run.err, run.changed};
  }
  // Each name ends in CR LF, like the error lines.
  for (const std::string& line : flow.text) run.out += line + "\r\n";
  *rules = table;
  // A non-terminating error gives exit 1 only outside the try frame; inside, the script reaches
  // exit 0, so the code is 0 while the error text is still returned.
  return {run.errorWritten && !wrapped ? 1u : 0u, run.out, run.err, run.changed};
}
