// The tests' side of the firewall stand-in: a fresh state directory for one
// test, the script of its answers, and what it was asked and now holds.
#ifndef DADERI_TESTS_SUPPORT_FIREWALL_STANDIN_CLIENT_H
#define DADERI_TESTS_SUPPORT_FIREWALL_STANDIN_CLIENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "standin_state.h"
#include "test_environment.h"
#include "test_support.h"

// While it lives every netsh and powershell.exe the test process starts keeps
// its journal and rule table here (through DADERI_STANDIN_DIR). The table
// starts empty.
class FirewallStandin {
 public:
  FirewallStandin();

  // A command line that contains pattern is not carried out; the tool writes
  // out and err and exits with exitCode. Entries are tried in order given.
  void Script(const std::string& pattern, uint32_t exitCode, const std::string& out = "",
              const std::string& err = "");
  // The same, failing with exit code 1 and no output.
  void FailWhen(const std::string& pattern) { Script(pattern, 1); }

  // A command line that contains pattern waits, before it is carried out,
  // until Release (or two minutes have passed).
  void Hold(const std::string& pattern);
  void Release();
  // Waits (bounded) until a tool whose command line contains text is running
  // and held; false when none was within the time.
  bool WaitUntilHeld(const std::string& text, int timeoutMs = 10000) const;

  // Every command line received, exactly as it arrived, oldest first.
  std::vector<std::string> Journal() const;
  // The full path of the executable that received each of them.
  std::vector<std::string> Programs() const;
  void ClearJournal();

  // The rule table in the order the rules were added.
  std::vector<StandinRule> Rules() const;
  std::vector<std::string> RuleNames() const;
  // Puts a rule into the table as if the firewall had held it already.
  void SeedRule(const StandinRule& rule);

  // A value kept by "netsh advfirewall set <profile> <setting> <value>",
  // looked up as "<profile> <setting>" in lower case; empty when never set.
  std::string ProfileSetting(const std::string& key) const;
  // Puts a profile's values into the table as if the firewall had held them
  // already: SeedProfile("domain", "off", "allowinbound,allowoutbound").
  void SeedProfile(const std::string& profile, const std::string& state,
                   const std::string& policy);

  const ScopedTempDir& dir() const { return dir_; }

 private:
  ScopedTempDir dir_;
  ScopedEnvironmentVariable pointer_;
};

#endif
