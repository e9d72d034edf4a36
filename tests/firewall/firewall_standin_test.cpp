// The firewall stand-in itself, driven through the real runner: the other
// tests trust its rule table to say what a real firewall would now hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_runner.h"
#include "firewall_standin_client.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Names;

// The pattern matches rules by display name with a wildcard, and SilentlyContinue keeps a lookup
// that finds nothing from failing, so a second run on a table with no matches is still expected to
// return 0.
const char kBulkDelete[] =
    "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetFirewallRule "
    "-DisplayName 'Daderi_*' -ErrorAction SilentlyContinue | Remove-NetFirewallRule\"";

// Each test gets temporary data files, a fresh FirewallStandin and a log capture; C++ builds them
// in this declaration order and destroys them in reverse.
class FirewallStandinTest : public ::testing::Test {
 protected:
  // The command goes through RunCommand, the real runner, so the exit code is whatever the runner
  // reports for the FirewallStandin's handling of that line.
  int Run(const std::string& command) { return RunCommand(command.c_str()); }
  // The rest argument replaces protocol and port together, so a caller passing it must give its
  // own protocol; Add("n") yields name="n" dir=in action=allow protocol=UDP localport=45678
  // profile=any enable=yes.
  int Add(const std::string& name, const std::string& rest = "protocol=UDP localport=45678") {
    return Run("netsh advfirewall firewall add rule name=\"" + name + "\" dir=in action=allow " +
               rest + " profile=any enable=yes");
  }

  DataFilesInTemp files;
  FirewallStandin standin;
  LogCapture log;
};

// A second add of the same name gives a second row instead of replacing the first, and every field
// of the line is kept under its own key.
TEST_F(FirewallStandinTest, AddKeepsEveryFieldAndSameNamesTwice) {
  EXPECT_EQ(0, Add("Daderi_ALLOW_TCP_10_0_0_7", "protocol=TCP remoteip=10.0.0.7"));
  EXPECT_EQ(0, Add("Daderi_ALLOW_TCP_10_0_0_7", "protocol=TCP remoteip=10.0.0.7"));
  std::vector<StandinRule> rules = standin.Rules();
  // ASSERT rather than EXPECT, so rules[0] is never read from an empty vector.
  ASSERT_EQ(2u, rules.size());
  EXPECT_EQ("Daderi_ALLOW_TCP_10_0_0_7", rules[0].name);
  EXPECT_EQ("in", rules[0].Field("dir"));
  EXPECT_EQ("TCP", rules[0].Field("protocol"));
  EXPECT_EQ("10.0.0.7", rules[0].Field("remoteip"));
  EXPECT_EQ("yes", rules[0].Field("enable"));
  // An add without dir and action is expected to be refused with exit code 1.
  EXPECT_EQ(1, Run("netsh advfirewall firewall add rule name=\"x\" protocol=TCP"));
}

// A delete by name takes every row carrying it, duplicates included; a second delete then has
// nothing to match and must fail.
TEST_F(FirewallStandinTest, DeleteRemovesEveryRuleOfTheNameAndFailsWhenNoneMatches) {
  Add("Daderi_KNOCK_UDP_1");
  Add("Daderi_KNOCK_UDP_2");
  Add("Daderi_KNOCK_UDP_1");
  EXPECT_EQ(0, Run("netsh advfirewall firewall delete rule name=\"Daderi_KNOCK_UDP_1\""));
  EXPECT_EQ(Names{"Daderi_KNOCK_UDP_2"}, standin.RuleNames());

  // Clearing first means the last message can only come from the failing delete.
  log.Clear();
  EXPECT_EQ(1, Run("netsh advfirewall firewall delete rule name=\"Daderi_KNOCK_UDP_1\""));
  // The runner logs the error output verbatim, with its CRLF line ends and the blank lines around
  // the text.
  EXPECT_EQ("CMD error output:\r\n\r\nNo rules match the specified criteria.\r\n\r\n",
            log.Messages().back());
}

// The wildcard matches display names without regard to case, so the lower-case name goes too,
// while a name with a different prefix and an unrelated name stay.
TEST_F(FirewallStandinTest, BulkDeleteTakesOnlyProductRules) {
  Add("Daderi_ALLOW_UDP_10_0_0_7");
  Add("Devededaza_PERMANENT_KNOCK_UDP");
  Add("daderi_knock_udp_9");
  Add("Other rule");
  EXPECT_EQ(0, Run(kBulkDelete));
  EXPECT_EQ((Names{"Devededaza_PERMANENT_KNOCK_UDP", "Other rule"}), standin.RuleNames());
  EXPECT_EQ(0, Run(kBulkDelete));
}

// Seeded rows are read back in seed order, so Rules()[0] is the inbound row and Rules()[1] the
// outbound one that dir=in must leave enabled.
TEST_F(FirewallStandinTest, StrictModeDisablesInboundRulesAndResetEmptiesTheTable) {
  standin.SeedRule({"Remote Desktop", {{"dir", "in"}, {"enable", "yes"}}});
  standin.SeedRule({"Outbound", {{"dir", "out"}, {"enable", "yes"}}});
  EXPECT_EQ(0, Run("netsh advfirewall firewall set rule name=all dir=in new enable=no"));
  EXPECT_EQ("no", standin.Rules()[0].Field("enable"));
  EXPECT_EQ("yes", standin.Rules()[1].Field("enable"));

  // Profile settings are kept as text, keyed by the words between "set" and the value.
  EXPECT_EQ(0, Run("netsh advfirewall set allprofiles firewallpolicy blockinbound,allowoutbound"));
  EXPECT_EQ(0, Run("netsh advfirewall set allprofiles state on"));
  EXPECT_EQ("blockinbound,allowoutbound", standin.ProfileSetting("allprofiles firewallpolicy"));
  EXPECT_EQ("on", standin.ProfileSetting("allprofiles state"));

  // Reset empties the rule table and the profile settings alike; an unset setting reads back as
  // "".
  EXPECT_EQ(0, Run("netsh advfirewall reset"));
  EXPECT_TRUE(standin.Rules().empty());
  EXPECT_EQ("", standin.ProfileSetting("allprofiles state"));
}

// What the Strict record and its undo rely on: netsh by group and
// direction, and PowerShell's errors for a name it does not find, which end
// a pipeline only with -ErrorAction Stop and decide the exit code only
// outside a try block.
TEST_F(FirewallStandinTest, RulesAreFoundByGroupAndByName) {
  // Both rows share one group, so only dir=in decides that A changes and B does not.
  standin.SeedRule({"A", {{"dir", "in"}, {"enable", "no"}, {"group", "@x.dll,-1"}}});
  standin.SeedRule({"B", {{"dir", "out"}, {"enable", "no"}, {"group", "@x.dll,-1"}}});
  EXPECT_EQ(0, Run("netsh advfirewall firewall set rule group=\"@x.dll,-1\" dir=in new enable=yes"));
  EXPECT_EQ("yes", standin.Rules()[0].Field("enable"));
  EXPECT_EQ("no", standin.Rules()[1].Field("enable"));
  // A group no row carries makes set fail with 1, as a delete with no match does.
  EXPECT_EQ(1, Run("netsh advfirewall firewall set rule group=\"@y.dll,-2\" new enable=yes"));

  const std::string ps = "powershell.exe -NoProfile -Command \"";
  // Outside a try block, the error for a missing name decides the exit code.
  EXPECT_EQ(1, Run(ps + "Get-NetFirewallRule -Name 'Gone' | Enable-NetFirewallRule\""));
  // With Stop, the error for 'Gone' ends the pipeline before B is enabled and catch exits 1; the
  // next check shows B untouched.
  EXPECT_EQ(1, Run(ps + "try { Get-NetFirewallRule -Name 'Gone','B' -ErrorAction Stop | "
                        "Enable-NetFirewallRule; exit 0 } catch { exit 1 }\""));
  EXPECT_EQ("no", standin.Rules()[1].Field("enable"));
  // With SilentlyContinue, 'Gone' is passed over, B flows on to be enabled, and the script reaches
  // exit 0.
  EXPECT_EQ(0, Run(ps + "try { Get-NetFirewallRule -Name 'Gone','B' -ErrorAction SilentlyContinue | "
                        "Enable-NetFirewallRule; exit 0 } catch { exit 1 }\""));
  EXPECT_EQ("yes", standin.Rules()[1].Field("enable"));
}

TEST_F(FirewallStandinTest, ScriptedFailureLeavesTheTableAlone) {
  // The scripted failure matches the text of the first add and not that of the second, so only the
  // second reaches the table.
  standin.FailWhen("protocol=ICMPv4:8,0");
  EXPECT_EQ(1, Add("Daderi_ALLOW_ICMPv4_10_0_0_7", "protocol=ICMPv4:8,0 remoteip=10.0.0.7"));
  EXPECT_EQ(0, Add("Daderi_ALLOW_ICMPv4_10_0_0_7", "protocol=ICMPv4 remoteip=10.0.0.7"));
  ASSERT_EQ(1u, standin.Rules().size());
  EXPECT_EQ("ICMPv4", standin.Rules()[0].Field("protocol"));
  // The journal holds both attempts, the failed one included.
  EXPECT_EQ(2u, standin.Journal().size());
}

// A netsh verb and a PowerShell pipeline the FirewallStandin does not handle both fail with 1, yet
// both still enter the journal.
TEST_F(FirewallStandinTest, UnknownCommandsFail) {
  EXPECT_EQ(1, Run("netsh advfirewall firewall frobnicate rule name=x"));
  EXPECT_EQ(1, Run("powershell.exe -Command \"Get-Process | Stop-Process\""));
  EXPECT_EQ(2u, standin.Journal().size());
}

}  // namespace
