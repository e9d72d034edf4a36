/*
 * Tests the firewall rule functions against a standin that journals each command line, keeps a
 * rule table and can refuse commands, while the log is captured. Allow rules are named from
 * protocol and address, replaced on each grant, deleted by name per address family, and limited to
 * a port list when one is given. The knock rules follow the configured port, and
 * DeleteAllProductRules removes only rules whose name begins with Daderi_. ApplyFirewallBaseline
 * turns on the firewall, the block policy and Strict mode as the settings say, then recreates the
 * knock rules. Expectations are exact command and log lines built from constants and helpers.
 */
#include "firewall_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firewall_standin_client.h"
#include "port_list.h"
#include "settings.h"
#include "test_environment.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Lines;

// The command lines for address 10.0.0.7 and the default port, as the
// firewall tools must receive them.
const char kDeleteTcp[] =
    "netsh advfirewall firewall delete rule name=\"Daderi_ALLOW_TCP_10_0_0_7\"";
// Each delete names one rule by its full name, so a rule of another address whose name merely
// starts the same is left alone.
const char kDeleteUdp[] =
    "netsh advfirewall firewall delete rule name=\"Daderi_ALLOW_UDP_10_0_0_7\"";
const char kDeleteIcmp[] =
    "netsh advfirewall firewall delete rule name=\"Daderi_ALLOW_ICMPv4_10_0_0_7\"";
const char kAddTcp[] =
    "netsh advfirewall firewall add rule name=\"Daderi_ALLOW_TCP_10_0_0_7\" dir=in action=allow "
    "protocol=TCP remoteip=10.0.0.7 profile=any enable=yes";
const char kAddUdp[] =
    "netsh advfirewall firewall add rule name=\"Daderi_ALLOW_UDP_10_0_0_7\" dir=in action=allow "
    "protocol=UDP remoteip=10.0.0.7 profile=any enable=yes";
const char kAddEcho[] =
    "netsh advfirewall firewall add rule name=\"Daderi_ALLOW_ICMPv4_10_0_0_7\" dir=in "
    "action=allow protocol=ICMPv4:8,0 remoteip=10.0.0.7 profile=any enable=yes";
// The all-types fallback differs from the echo rule only in its protocol field, which drops the
// type and code after the colon.
const char kAddAllIcmp[] =
    "netsh advfirewall firewall add rule name=\"Daderi_ALLOW_ICMPv4_10_0_0_7\" dir=in "
    "action=allow protocol=ICMPv4 remoteip=10.0.0.7 profile=any enable=yes";
// The permanent rule's name lies outside the Daderi_ prefix, which keeps it out of
// DeleteAllProductRules' reach.
const char kDeletePermanent[] =
    "netsh advfirewall firewall delete rule name=\"Devededaza_PERMANENT_KNOCK_UDP\"";
const char kAddPermanent[] =
    "netsh advfirewall firewall add rule name=\"Devededaza_PERMANENT_KNOCK_UDP\" dir=in "
    "action=allow protocol=UDP localport=45678 profile=any enable=yes";
const char kAddPortKnock[] =
    "netsh advfirewall firewall add rule name=\"Daderi_KNOCK_UDP_45678\" dir=in action=allow "
    "protocol=UDP localport=45678 profile=any enable=yes";
// Removes every rule whose display name matches Daderi_*, with SilentlyContinue so that finding
// none does not count as a failure.
const char kDeleteProductRules[] =
    "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetFirewallRule "
    "-DisplayName 'Daderi_*' -ErrorAction SilentlyContinue | Remove-NetFirewallRule\"";
const char kStateOn[] = "netsh advfirewall set allprofiles state on";
const char kBlockInbound[] =
    "netsh advfirewall set allprofiles firewallpolicy blockinbound,allowoutbound";
const char kDisableInbound[] = "netsh advfirewall firewall set rule name=all dir=in new enable=no";
// Enables the inbound rules of the group named by its resource reference, which
// StrictKeepsTheCoreNetworkingRulesEnabled seeds as the Core Networking group.
const char kEnableCoreNetworking[] =
    "netsh advfirewall firewall set rule group=\"@FirewallAPI.dll,-25000\" dir=in new enable=yes";

const char kEchoFailed[] = "ICMPv4 Echo rule failed. Trying fallback ICMPv4 all-types rule.";
const char kIcmpAdded[] = "ICMPv4 allow rule added for IP: 10.0.0.7";
const char kIcmpFailed[] = "ICMPv4 allow rule failed for IP: 10.0.0.7";
const char kRulesAdded[] = "Firewall allow rules added for IP: 10.0.0.7";
const char kPermanentEnabled[] = "Permanent UDP knock rule enabled: UDP 45678";
const char kStrict[] = "STRICT mode enabled: disabling all existing inbound rules.";
const char kCoreNetworkingKept[] = "Core Networking rules kept enabled.";
const char kCoreNetworkingFailed[] =
    "Core Networking rules could not be enabled again: DHCP and IPv6 may stop working until they "
    "are.";

// What the runner logs for a command that succeeded, that failed without
// output, and a netsh delete that found no rule of the name.
Lines Ran(const char* command) { return {std::string("CMD: ") + command}; }
// A command that exits 1 with no output, as the standin answers a command that FailWhen refuses.
Lines Failed(const char* command) {
  return {std::string("CMD: ") + command, "CMD exit code: 1",
          "CMD returned non-zero, but stdout/stderr was empty."};
}
// netsh's own message for a delete whose rule is not there; the runner logs that error output
// after the exit code 1.
Lines FoundNothing(const char* command) {
  return {std::string("CMD: ") + command, "CMD exit code: 1",
          "CMD error output:\r\n\r\nNo rules match the specified criteria.\r\n\r\n"};
}
// CreateProcess error 2 is ERROR_FILE_NOT_FOUND, which the runner logs after the command line when
// the program cannot be found.
Lines NotStarted(const char* command) {
  return {std::string("CMD: ") + command, "CreateProcess failed, error=2"};
}

// Joins expected line groups in order, so a whole run's log can be written as its sequence of
// commands.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// "name protocol remoteip-or-localport enable" per rule, in table order.
Lines Describe(const std::vector<StandinRule>& rules) {
  Lines described;
  for (const auto& rule : rules) {
    // Address rules carry remoteip and knock rules carry localport; a rule with neither gives an
    // empty third field.
    std::string where = rule.Field("remoteip");
    if (where.empty()) where = rule.Field("localport");
    described.push_back(rule.name + " " + rule.Field("protocol") + " " + where + " " +
                        rule.Field("enable"));
  }
  return described;
}

// "name dir enable" per rule, in table order.
Lines EnabledFlags(const std::vector<StandinRule>& rules) {
  Lines described;
  for (const auto& rule : rules)
    described.push_back(rule.name + " " + rule.Field("dir") + " " + rule.Field("enable"));
  return described;
}

class FirewallRulesTest : public ::testing::Test {
 protected:
  // Snapshot, change, commit: the committed record replaces all settings, so starting from the
  // snapshot keeps every other field as it was.
  void Switch(int allowIcmp, int blockPolicy, int strict) {
    SettingsRecord settings = SnapshotSettings();
    settings.AllowICMPv4 = allowIcmp;
    settings.SetDefaultBlockPolicy = blockPolicy;
    settings.StrictDisableOldInboundRules = strict;
    CommitSettings(settings);
  }
  // Same pattern for the port, which the knock rules read when they are made.
  void UsePort(int port) {
    SettingsRecord settings = SnapshotSettings();
    settings.Port = port;
    CommitSettings(settings);
  }

  DataFilesInTemp files;
  FirewallStandin standin;
  LogCapture log;
};

TEST(MakeAllowRuleName, ReplacesOnlyTheDots) {
  char name[256];
  MakeAllowRuleName("TCP", "192.168.1.20", name);
  // Only dots become underscores here: the hyphen and the trailing underscore of "a-b..c_" stay,
  // and its two dots give two underscores.
  EXPECT_STREQ("Daderi_ALLOW_TCP_192_168_1_20", name);
  MakeAllowRuleName("ICMPv4", "10.0.0.7", name);
  EXPECT_STREQ("Daderi_ALLOW_ICMPv4_10_0_0_7", name);
  MakeAllowRuleName("UDP", "a-b..c_", name);
  EXPECT_STREQ("Daderi_ALLOW_UDP_a-b__c_", name);
}

TEST(MakeAllowRuleName, CutsTheAddressAt127Characters) {
  char name[256];
  MakeAllowRuleName("UDP", std::string(300, '1').c_str(), name);
  // The address is cut to its first 127 characters, so the 300-character input gives the
  // 17-character prefix plus 127 ones, 144 characters in all, well inside the 256-byte buffer.
  EXPECT_EQ("Daderi_ALLOW_UDP_" + std::string(127, '1'), name);
}

struct AddCase {
  const char* name;
  int allowIcmp;
  Lines failing;     // patterns the firewall refuses
  Lines log;         // after the three deletes, which find nothing
  Lines rulesAfter;  // Describe() of the table
};

class AddAllowRulesTest : public FirewallRulesTest,
                          public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddAllowRulesTest, RunsTheCommandsInOrderAndLogsTheIcmpOutcome) {
  Switch(GetParam().allowIcmp, 1, 0);
  // The cases rely on a pattern refusing every command that contains it: "protocol=ICMPv4" refuses
  // both ICMP commands, while "protocol=ICMPv4:8,0" refuses only the echo one.
  for (const auto& pattern : GetParam().failing) standin.FailWhen(pattern);

  AddAllowRules("10.0.0.7");

  // AddAllowRules first deletes the address's three rules by name; on an empty table each delete
  // finds nothing, which is why every expected log starts with three FoundNothing groups.
  Lines expected = Concat({FoundNothing(kDeleteTcp), FoundNothing(kDeleteUdp),
                           FoundNothing(kDeleteIcmp), GetParam().log});
  EXPECT_EQ(expected, log.Messages());
  EXPECT_EQ(GetParam().rulesAfter, Describe(standin.Rules()));
}

const char kTcpRule[] = "Daderi_ALLOW_TCP_10_0_0_7 TCP 10.0.0.7 yes";
const char kUdpRule[] = "Daderi_ALLOW_UDP_10_0_0_7 UDP 10.0.0.7 yes";
const char kEchoRule[] = "Daderi_ALLOW_ICMPv4_10_0_0_7 ICMPv4:8,0 10.0.0.7 yes";
const char kAllIcmpRule[] = "Daderi_ALLOW_ICMPv4_10_0_0_7 ICMPv4 10.0.0.7 yes";

// Every case ends with the rules-added line, even when TCP, UDP or both ICMP commands failed. An
// ICMP failure gets lines of its own, while a TCP or UDP failure shows only in the runner's lines.
// IcmpOff runs neither ICMP command.
const AddCase kAddCases[] = {
    {"IcmpOff", 0, {}, Concat({Ran(kAddTcp), Ran(kAddUdp), {kRulesAdded}}), {kTcpRule, kUdpRule}},
    {"EchoRuleAdded",
     1,
     {},
     Concat({Ran(kAddTcp), Ran(kAddUdp), Ran(kAddEcho), {kIcmpAdded, kRulesAdded}}),
     {kTcpRule, kUdpRule, kEchoRule}},
    {"EchoRuleFailsFallbackAdded",
     1,
     {"protocol=ICMPv4:8,0"},
     Concat({Ran(kAddTcp),
             Ran(kAddUdp),
             Failed(kAddEcho),
             {kEchoFailed},
             Ran(kAddAllIcmp),
             {kIcmpAdded, kRulesAdded}}),
     {kTcpRule, kUdpRule, kAllIcmpRule}},
    {"BothIcmpRulesFail",
     1,
     {"protocol=ICMPv4"},
     Concat({Ran(kAddTcp),
             Ran(kAddUdp),
             Failed(kAddEcho),
             {kEchoFailed},
             Failed(kAddAllIcmp),
             {kIcmpFailed, kRulesAdded}}),
     {kTcpRule, kUdpRule}},
    {"TcpAndUdpFailuresChangeNothingElse",
     1,
     {"protocol=TCP", "protocol=UDP"},
     Concat({Failed(kAddTcp), Failed(kAddUdp), Ran(kAddEcho), {kIcmpAdded, kRulesAdded}}),
     {kEchoRule}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AddAllowRulesTest, ::testing::ValuesIn(kAddCases), CaseName());

// A grant of an address that already has rules replaces them: the firewall
// then holds each rule once, and other addresses keep theirs.
TEST_F(FirewallRulesTest, AddingAgainReplacesTheRulesOfTheAddress) {
  AddAllowRules("10.0.0.8");
  AddAllowRules("10.0.0.7");
  AddAllowRules("10.0.0.7");
  EXPECT_EQ((Lines{"Daderi_ALLOW_TCP_10_0_0_8 TCP 10.0.0.8 yes",
                   "Daderi_ALLOW_UDP_10_0_0_8 UDP 10.0.0.8 yes",
                   "Daderi_ALLOW_ICMPv4_10_0_0_8 ICMPv4:8,0 10.0.0.8 yes", kTcpRule, kUdpRule,
                   kEchoRule}),
            Describe(standin.Rules()));
}

TEST_F(FirewallRulesTest, DeleteAllowRulesRunsItsThreeDeletesEvenWithoutRules) {
  DeleteAllowRules("10.0.0.7");
  EXPECT_EQ((Lines{kDeleteTcp, kDeleteUdp, kDeleteIcmp}), standin.Journal());
  EXPECT_EQ(Concat({FoundNothing(kDeleteTcp), FoundNothing(kDeleteUdp), FoundNothing(kDeleteIcmp)}),
            log.Messages());
}

TEST_F(FirewallRulesTest, DeleteAllowRulesLeavesOtherAddressesAlone) {
  AddAllowRules("10.0.0.7");
  AddAllowRules("10.0.0.70");
  log.Clear();
  DeleteAllowRules("10.0.0.7");
  EXPECT_EQ(Concat({Ran(kDeleteTcp), Ran(kDeleteUdp), Ran(kDeleteIcmp)}), log.Messages());
  EXPECT_EQ((Lines{"Daderi_ALLOW_TCP_10_0_0_70", "Daderi_ALLOW_UDP_10_0_0_70",
                   "Daderi_ALLOW_ICMPv4_10_0_0_70"}),
            standin.RuleNames());
}

TEST_F(FirewallRulesTest, PermanentKnockRuleIsDeletedThenAddedForTheCurrentPort) {
  // On the first run the delete finds nothing, the add uses port 45678, and the enabled line then
  // names protocol and port.
  RecreatePermanentKnockRule();
  EXPECT_EQ(Concat({FoundNothing(kDeletePermanent), Ran(kAddPermanent), {kPermanentEnabled}}),
            log.Messages());

  UsePort(50001);
  log.Clear();
  // After the port change the delete finds the 45678 rule, so the table ends with one permanent
  // rule, on 50001.
  RecreatePermanentKnockRule();
  EXPECT_EQ(
      Concat({Ran(kDeletePermanent),
              Ran("netsh advfirewall firewall add rule name=\"Devededaza_PERMANENT_KNOCK_UDP\" "
                  "dir=in action=allow protocol=UDP localport=50001 profile=any enable=yes"),
              {"Permanent UDP knock rule enabled: UDP 50001"}}),
      log.Messages());
  EXPECT_EQ(Lines{"Devededaza_PERMANENT_KNOCK_UDP UDP 50001 yes"}, Describe(standin.Rules()));
}

TEST_F(FirewallRulesTest, PortKnockRuleCarriesThePortInNameAndMatch) {
  // No delete comes before this add, and the port appears in both the rule name and localport.
  AddPortKnockRule();
  EXPECT_EQ(Lines{kAddPortKnock}, standin.Journal());
  EXPECT_EQ(Ran(kAddPortKnock), log.Messages());
  EXPECT_EQ(Lines{"Daderi_KNOCK_UDP_45678 UDP 45678 yes"}, Describe(standin.Rules()));
}

TEST_F(FirewallRulesTest, DeleteAllProductRulesKeepsThePermanentRuleAndForeignRules) {
  standin.SeedRule({"Daderi_ALLOW_TCP_10_0_0_7", {{"dir", "in"}}});
  standin.SeedRule({"Devededaza_PERMANENT_KNOCK_UDP", {{"dir", "in"}}});
  standin.SeedRule({"Daderi_KNOCK_UDP_40000", {{"dir", "in"}}});
  standin.SeedRule({"Remote Desktop", {{"dir", "in"}}});
  // Of the four seeded rules, the two with the Daderi_ prefix go, and the permanent rule and the
  // foreign one stay in their order.
  DeleteAllProductRules();
  EXPECT_EQ(Ran(kDeleteProductRules), log.Messages());
  EXPECT_EQ((Lines{"Devededaza_PERMANENT_KNOCK_UDP", "Remote Desktop"}), standin.RuleNames());
}

TEST_F(FirewallRulesTest, BaselineWithBothSwitchesOff) {
  // ICMP on, block policy off, Strict off. No profile command runs. The seeded knock rule on 40000
  // goes with the product rules before the new one on 45678 is added.
  Switch(1, 0, 0);
  standin.SeedRule({"Daderi_KNOCK_UDP_40000", {{"dir", "in"}, {"enable", "yes"}}});
  ApplyFirewallBaseline(true);
  EXPECT_EQ((Lines{kDeleteProductRules, kDeletePermanent, kAddPermanent, kAddPortKnock}),
            standin.Journal());
  EXPECT_EQ(Concat({Ran(kDeleteProductRules),
                    FoundNothing(kDeletePermanent),
                    Ran(kAddPermanent),
                    {kPermanentEnabled},
                    Ran(kAddPortKnock)}),
            log.Messages());
  EXPECT_EQ((Lines{"Devededaza_PERMANENT_KNOCK_UDP UDP 45678 yes",
                   "Daderi_KNOCK_UDP_45678 UDP 45678 yes"}),
            Describe(standin.Rules()));
  // An empty setting means no allprofiles state command ever reached the standin.
  EXPECT_EQ("", standin.ProfileSetting("allprofiles state"));
}

// Strict mode disables what was there before; the knock rules made after it
// stay enabled.
TEST_F(FirewallRulesTest, BaselineWithBothSwitchesOn) {
  // With everything on, the firewall is turned on and set to block inbound before Strict disables
  // the old inbound rules. No Core Networking rule is seeded, so that enable finds nothing and its
  // failure line is logged, and the baseline still goes on.
  Switch(1, 1, 1);
  standin.SeedRule(
      {"Remote Desktop",
       {{"dir", "in"}, {"protocol", "TCP"}, {"localport", "3389"}, {"enable", "yes"}}});
  standin.SeedRule(
      {"Devededaza_PERMANENT_KNOCK_UDP",
       {{"dir", "in"}, {"protocol", "UDP"}, {"localport", "45678"}, {"enable", "yes"}}});
  standin.SeedRule(
      {"Daderi_ALLOW_TCP_10_0_0_9",
       {{"dir", "in"}, {"protocol", "TCP"}, {"remoteip", "10.0.0.9"}, {"enable", "yes"}}});
  ApplyFirewallBaseline(true);
  EXPECT_EQ((Lines{kStateOn, kBlockInbound, kDisableInbound, kEnableCoreNetworking,
                   kDeleteProductRules, kDeletePermanent, kAddPermanent, kAddPortKnock}),
            standin.Journal());
  EXPECT_EQ(Concat({Ran(kStateOn),
                    Ran(kBlockInbound),
                    {kStrict},
                    Ran(kDisableInbound),
                    FoundNothing(kEnableCoreNetworking),
                    {kCoreNetworkingFailed},
                    Ran(kDeleteProductRules),
                    Ran(kDeletePermanent),
                    Ran(kAddPermanent),
                    {kPermanentEnabled},
                    Ran(kAddPortKnock)}),
            log.Messages());
  // Remote Desktop, seeded enabled, ends disabled. The two knock rules are added after the disable
  // and stay enabled.
  EXPECT_EQ((Lines{"Remote Desktop TCP 3389 no", "Devededaza_PERMANENT_KNOCK_UDP UDP 45678 yes",
                   "Daderi_KNOCK_UDP_45678 UDP 45678 yes"}),
            Describe(standin.Rules()));
  EXPECT_EQ("on", standin.ProfileSetting("allprofiles state"));
  EXPECT_EQ("blockinbound,allowoutbound", standin.ProfileSetting("allprofiles firewallpolicy"));
}

// DHCP replies and IPv6 neighbour discovery come in through the Core
// Networking rules: Strict switches every inbound rule off, then that group
// on again, by its reference, and leaves the outbound rules as they were.
TEST_F(FirewallRulesTest, StrictKeepsTheCoreNetworkingRulesEnabled) {
  Switch(1, 0, 1);
  const std::string group = "@FirewallAPI.dll,-25000";
  // Both inbound group rules end enabled, including the one seeded disabled. The outbound rule of
  // the same group keeps its disabled state.
  standin.SeedRule({"CoreNet-DHCP-In", {{"dir", "in"}, {"group", group}, {"enable", "yes"}}});
  standin.SeedRule({"CoreNet-IPv6-NDA-In", {{"dir", "in"}, {"group", group}, {"enable", "no"}}});
  standin.SeedRule({"CoreNet-DHCP-Out", {{"dir", "out"}, {"group", group}, {"enable", "no"}}});
  standin.SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}, {"enable", "yes"}}});
  ApplyFirewallBaseline(true);
  Lines journal = standin.Journal();
  // Only the first two commands and the first four log lines are checked here; what follows is the
  // baseline shown in the tests above.
  ASSERT_LE(2u, journal.size());
  EXPECT_EQ((Lines{kDisableInbound, kEnableCoreNetworking}), Lines(journal.begin(), journal.begin() + 2));
  Lines messages = log.Messages();
  ASSERT_LE(4u, messages.size());
  EXPECT_EQ(Concat({{kStrict}, Ran(kDisableInbound), Ran(kEnableCoreNetworking), {kCoreNetworkingKept}}),
            Lines(messages.begin(), messages.begin() + 4));
  EXPECT_EQ((Lines{"CoreNet-DHCP-In in yes", "CoreNet-IPv6-NDA-In in yes", "CoreNet-DHCP-Out out no",
                   "RemoteDesktop-UserMode-In-TCP in no", "Devededaza_PERMANENT_KNOCK_UDP in yes",
                   "Daderi_KNOCK_UDP_45678 in yes"}),
            EnabledFlags(standin.Rules()));
}

// With the switch on but the rules it would disable not on record, the
// Strict command must not run: nothing could enable them again.
TEST_F(FirewallRulesTest, StrictNotOnRecordDisablesNothing) {
  Switch(1, 0, 1);
  standin.SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}, {"enable", "yes"}}});
  // With false the disable command is left out, and with the block policy off no profile command
  // runs either, so the journal holds only the rule commands.
  ApplyFirewallBaseline(false);
  EXPECT_EQ((Lines{kDeleteProductRules, kDeletePermanent, kAddPermanent, kAddPortKnock}),
            standin.Journal());
  EXPECT_EQ("yes", standin.Rules().at(0).Field("enable"));
  Lines messages = log.Messages();
  // std::find compares each std::string with the C string, so this holds only if no logged line
  // equals the Strict message.
  EXPECT_EQ(messages.end(), std::find(messages.begin(), messages.end(), kStrict));
}

// Every command then fails to start; the sequences and their own lines stay.
TEST_F(FirewallRulesTest, ToolsThatCannotBeStarted) {
  // Emptying PATH keeps the tools from starting only where they are found through it; elsewhere
  // the test could show nothing and is skipped.
  if (!FirewallToolsFoundThroughPath())
    GTEST_SKIP() << "the tools sit in the shared Wine prefix's system directory";
  ScopedTempDir empty;
  // PATH now names only an empty directory, so each CreateProcess fails with error 2.
  ScopedEnvironmentVariable noTools("PATH", empty.path());

  AddAllowRules("10.0.0.7");
  RecreatePermanentKnockRule();

  // Every step still runs. The echo failure leads to the fallback, whose failure leads to the ICMP
  // failure line, and both summary lines are logged regardless.
  EXPECT_EQ(Concat({NotStarted(kDeleteTcp),
                    NotStarted(kDeleteUdp),
                    NotStarted(kDeleteIcmp),
                    NotStarted(kAddTcp),
                    NotStarted(kAddUdp),
                    NotStarted(kAddEcho),
                    {kEchoFailed},
                    NotStarted(kAddAllIcmp),
                    {kIcmpFailed, kRulesAdded},
                    NotStarted(kDeletePermanent),
                    NotStarted(kAddPermanent),
                    {kPermanentEnabled}}),
            log.Messages());
  // No command started, so the standin journals none.
  EXPECT_TRUE(standin.Journal().empty());
}

}  // namespace

// ---- IPv6 addresses and /64 networks ----

TEST(MakeAllowRuleName, WritesColonsAndTheSlashAsUnderscoresToo) {
  // Colons and the slash become underscores as dots do; "::/64" turns into three underscores,
  // which with the one after TCP makes four in a row before 64.
  const struct {
    const char* address;
    const char* name;
  } cases[] = {{"2001:db8::7", "Daderi_ALLOW_TCP_2001_db8__7"},
               {"2001:db8:1:2::/64", "Daderi_ALLOW_TCP_2001_db8_1_2___64"},
               {"::1", "Daderi_ALLOW_TCP___1"},
               {"::/64", "Daderi_ALLOW_TCP____64"},
               {"2001:db8:0:1:1:1:1:1", "Daderi_ALLOW_TCP_2001_db8_0_1_1_1_1_1"}};
  for (const auto& c : cases) {
    char name[256];
    MakeAllowRuleName("TCP", c.address, name);
    EXPECT_STREQ(c.name, name) << c.address;
  }
}

// One /64 network: its TCP and UDP rules name it as remoteip, and its echo
// rule is ICMPv6's, with the all-types fallback of that family.
struct Ipv6Case {
  // icmpLines must each appear somewhere in the log, in any order; rulesAfter is Describe() of the
  // table.
  const char* name;
  Lines failing;
  Lines rulesAfter;
  Lines icmpLines;
};

class Ipv6AllowRulesTest : public FirewallRulesTest,
                           public ::testing::WithParamInterface<Ipv6Case> {};

TEST_P(Ipv6AllowRulesTest, NetworkGetsRulesOfItsFamily) {
  for (const auto& pattern : GetParam().failing) standin.FailWhen(pattern);
  AddAllowRules("2001:db8:1:2::/64");
  EXPECT_EQ(GetParam().rulesAfter, Describe(standin.Rules()));
  Lines messages = log.Messages();
  auto logged = [&messages](const std::string& line) {
    return std::find(messages.begin(), messages.end(), line) != messages.end();
  };
  for (const std::string& line : GetParam().icmpLines) EXPECT_TRUE(logged(line)) << line;
  EXPECT_TRUE(logged("Firewall allow rules added for IP: 2001:db8:1:2::/64"));
  // An IPv6 network never gets an ICMPv4 command, whichever of its ICMP commands failed.
  for (const std::string& command : standin.Journal())
    EXPECT_EQ(std::string::npos, command.find("ICMPv4")) << command;
}

const char kV6Tcp[] = "Daderi_ALLOW_TCP_2001_db8_1_2___64 TCP 2001:db8:1:2::/64 yes";
const char kV6Udp[] = "Daderi_ALLOW_UDP_2001_db8_1_2___64 UDP 2001:db8:1:2::/64 yes";

// The BothRefused pattern is contained in both ICMPv6 commands, so only the TCP and UDP rules
// remain, while the echo pattern refuses just the first and the fallback rule is added.
const Ipv6Case kIpv6Cases[] = {
    {"Echo",
     {},
     {kV6Tcp, kV6Udp, "Daderi_ALLOW_ICMPv6_2001_db8_1_2___64 ICMPv6:128,any 2001:db8:1:2::/64 yes"},
     {"ICMPv6 allow rule added for IP: 2001:db8:1:2::/64"}},
    {"EchoRefusedFallbackAdded",
     {"protocol=ICMPv6:128,any"},
     {kV6Tcp, kV6Udp, "Daderi_ALLOW_ICMPv6_2001_db8_1_2___64 ICMPv6 2001:db8:1:2::/64 yes"},
     {"ICMPv6 Echo rule failed. Trying fallback ICMPv6 all-types rule.",
      "ICMPv6 allow rule added for IP: 2001:db8:1:2::/64"}},
    {"BothRefused",
     {"protocol=ICMPv6"},
     {kV6Tcp, kV6Udp},
     {"ICMPv6 allow rule failed for IP: 2001:db8:1:2::/64"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Ipv6AllowRulesTest, ::testing::ValuesIn(kIpv6Cases), CaseName());

TEST_F(FirewallRulesTest, Ipv6DeletesTakeTheRulesOfTheirFamilyByName) {
  AddAllowRules("2001:db8::7");
  AddAllowRules("2001:db8::70");
  AddAllowRules("10.0.0.7");
  // The journal is cleared so that only the delete's three commands are compared.
  standin.ClearJournal();
  // An IPv6 address's deletes use the ICMPv6 rule name. 2001:db8::70's names begin with
  // 2001:db8::7's and survive, as do the IPv4 rules.
  DeleteAllowRules("2001:db8::7");
  EXPECT_EQ((Lines{"netsh advfirewall firewall delete rule name=\"Daderi_ALLOW_TCP_2001_db8__7\"",
                   "netsh advfirewall firewall delete rule name=\"Daderi_ALLOW_UDP_2001_db8__7\"",
                   "netsh advfirewall firewall delete rule name=\"Daderi_ALLOW_ICMPv6_2001_db8__7\""}),
            standin.Journal());
  EXPECT_EQ((Lines{"Daderi_ALLOW_TCP_2001_db8__70", "Daderi_ALLOW_UDP_2001_db8__70",
                   "Daderi_ALLOW_ICMPv6_2001_db8__70", "Daderi_ALLOW_TCP_10_0_0_7",
                   "Daderi_ALLOW_UDP_10_0_0_7", "Daderi_ALLOW_ICMPv4_10_0_0_7"}),
            standin.RuleNames());
  DeleteAllProductRules();
  // All rules of both families share the Daderi_ prefix, so the table ends empty.
  EXPECT_TRUE(standin.RuleNames().empty());
}

// ---- admissions held to a port list ----

namespace {

PortList PortsOf(const char* text) {
  // A text the parser refuses fails the test through the EXPECT, but the list is still returned
  // and the test goes on.
  PortList list;
  EXPECT_TRUE(ParsePortList(text, &list, nullptr)) << text;
  return list;
}

// "name protocol localport remoteip" per rule, in table order; "-" for a
// field the rule lacks.
Lines DescribeWithPorts(const std::vector<StandinRule>& rules) {
  Lines described;
  for (const auto& rule : rules) {
    std::string port = rule.Field("localport");
    described.push_back(rule.name + " " + rule.Field("protocol") + " " +
                        (port.empty() ? "-" : port) + " " + rule.Field("remoteip"));
  }
  return described;
}

std::string AddCommand(const std::string& tag, const std::string& address,
                       const std::string& protocolAndPorts) {
  // Builds the name part as MakeAllowRuleName does, with dots, colons and the slash all written as
  // underscores.
  std::string name = address;
  for (char& c : name)
    if (c == '.' || c == ':' || c == '/') c = '_';
  return "netsh advfirewall firewall add rule name=\"Daderi_ALLOW_" + tag + "_" + name +
         "\" dir=in action=allow protocol=" + protocolAndPorts + " remoteip=" + address +
         " profile=any enable=yes";
}

struct PortRulesCase {
  const char* name;
  const char* address;
  const char* ports;  // as AdmitPorts or a key's ports= holds it
  int allowIcmp;
  Lines adds;        // the journal after the three deletes
  Lines rulesAfter;  // DescribeWithPorts() of the table
};

class PortListRulesTest : public FirewallRulesTest,
                          public ::testing::WithParamInterface<PortRulesCase> {};

// Only a protocol the list names gets a rule, and only for its ports; the
// ICMP rule stays the switch's business whatever the list holds.
TEST_P(PortListRulesTest, OnlyTheListedProtocolsGetARuleWithTheirPorts) {
  const PortRulesCase& c = GetParam();
  Switch(c.allowIcmp, 1, 0);
  AddAllowRules(c.address, PortsOf(c.ports));
  Lines journal = standin.Journal();
  // The first three commands are the deletes of the address's rules, checked elsewhere, so the
  // comparison starts after them.
  ASSERT_LE(3u, journal.size());
  EXPECT_EQ(c.adds, Lines(journal.begin() + 3, journal.end()));
  EXPECT_EQ(c.rulesAfter, DescribeWithPorts(standin.Rules()));
  Lines messages = log.Messages();
  ASSERT_FALSE(messages.empty());
  // The summary line comes last, whatever the list held.
  EXPECT_EQ(std::string("Firewall allow rules added for IP: ") + c.address, messages.back());
}

const char kV4[] = "10.0.0.7";
const char kV6Net[] = "2001:db8:1:2::/64";

// Listed ports come out in ascending order: "tcp/3389,ssh" gives localport=22,3389 and
// "udp/4500,udp/500" gives 500,4500. As the data shows, rdp names 3389 for both protocols, ssh TCP
// 22, and winrm TCP 5985 and 5986. A protocol the list leaves out gets no add, and the empty list
// gives rules without localport.
const PortRulesCase kPortRulesCases[] = {
    {"EveryPortGivesTodaysCommands",
     kV4,
     "",
     1,
     {kAddTcp, kAddUdp, kAddEcho},
     {"Daderi_ALLOW_TCP_10_0_0_7 TCP - 10.0.0.7", "Daderi_ALLOW_UDP_10_0_0_7 UDP - 10.0.0.7",
      "Daderi_ALLOW_ICMPv4_10_0_0_7 ICMPv4:8,0 - 10.0.0.7"}},
    {"RdpPresetGivesBothProtocolsOnePort",
     kV4,
     "rdp",
     1,
     {AddCommand("TCP", kV4, "TCP localport=3389"), AddCommand("UDP", kV4, "UDP localport=3389"),
      kAddEcho},
     {"Daderi_ALLOW_TCP_10_0_0_7 TCP 3389 10.0.0.7", "Daderi_ALLOW_UDP_10_0_0_7 UDP 3389 10.0.0.7",
      "Daderi_ALLOW_ICMPv4_10_0_0_7 ICMPv4:8,0 - 10.0.0.7"}},
    {"TcpOnlyGetsNoUdpRule",
     kV4,
     "tcp/3389,ssh",
     1,
     {AddCommand("TCP", kV4, "TCP localport=22,3389"), kAddEcho},
     {"Daderi_ALLOW_TCP_10_0_0_7 TCP 22,3389 10.0.0.7",
      "Daderi_ALLOW_ICMPv4_10_0_0_7 ICMPv4:8,0 - 10.0.0.7"}},
    {"UdpOnlyGetsNoTcpRule",
     kV4,
     "udp/4500,udp/500",
     0,
     {AddCommand("UDP", kV4, "UDP localport=500,4500")},
     {"Daderi_ALLOW_UDP_10_0_0_7 UDP 500,4500 10.0.0.7"}},
    {"IcmpOffLeavesOnlyThePortRules",
     kV4,
     "winrm,udp/3389",
     0,
     {AddCommand("TCP", kV4, "TCP localport=5985,5986"),
      AddCommand("UDP", kV4, "UDP localport=3389")},
     {"Daderi_ALLOW_TCP_10_0_0_7 TCP 5985,5986 10.0.0.7",
      "Daderi_ALLOW_UDP_10_0_0_7 UDP 3389 10.0.0.7"}},
    {"Ipv6NetworkEveryPort",
     kV6Net,
     "",
     1,
     {AddCommand("TCP", kV6Net, "TCP"), AddCommand("UDP", kV6Net, "UDP"),
      AddCommand("ICMPv6", kV6Net, "ICMPv6:128,any")},
     {"Daderi_ALLOW_TCP_2001_db8_1_2___64 TCP - 2001:db8:1:2::/64",
      "Daderi_ALLOW_UDP_2001_db8_1_2___64 UDP - 2001:db8:1:2::/64",
      "Daderi_ALLOW_ICMPv6_2001_db8_1_2___64 ICMPv6:128,any - 2001:db8:1:2::/64"}},
    {"Ipv6NetworkHeldToSsh",
     kV6Net,
     "ssh",
     1,
     {AddCommand("TCP", kV6Net, "TCP localport=22"),
      AddCommand("ICMPv6", kV6Net, "ICMPv6:128,any")},
     {"Daderi_ALLOW_TCP_2001_db8_1_2___64 TCP 22 2001:db8:1:2::/64",
      "Daderi_ALLOW_ICMPv6_2001_db8_1_2___64 ICMPv6:128,any - 2001:db8:1:2::/64"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PortListRulesTest, ::testing::ValuesIn(kPortRulesCases),
                         CaseName());

// The every-port list is the call without a list, command for command and
// line for line.
TEST_F(FirewallRulesTest, EveryPortListRunsWhatTheCallWithoutAListRuns) {
  // This run's journal and log are the reference for the call with an empty PortList.
  AddAllowRules("10.0.0.7");
  Lines journal = standin.Journal();
  Lines messages = log.Messages();
  // Removing the product rules and clearing journal and log brings back an empty table, so the
  // second run's deletes again find nothing and log the same lines.
  DeleteAllProductRules();
  standin.ClearJournal();
  log.Clear();
  AddAllowRules("10.0.0.7", PortList());
  EXPECT_EQ(journal, standin.Journal());
  EXPECT_EQ(Concat({Lines{kDeleteTcp, kDeleteUdp, kDeleteIcmp}, {kAddTcp, kAddUdp, kAddEcho}}),
            journal);
  // The deletes find nothing the second time either; the lines are the same.
  EXPECT_EQ(messages, log.Messages());
}

class PortListReadmissionTest : public FirewallRulesTest,
                                public ::testing::WithParamInterface<const char*> {};

// An address admitted again takes the rules of its latest list: a protocol
// the new list leaves out loses its rule, one it names again gets its new
// ports, and other addresses keep theirs.
TEST_P(PortListReadmissionTest, LatestListReplacesTheRules) {
  const std::string address = GetParam();
  // ICMP off keeps the table to TCP and UDP rules, so each step below can be read off the port
  // rules alone.
  Switch(0, 1, 0);
  AddAllowRules("10.0.0.99", PortsOf("rdp"));
  AddAllowRules(address.c_str(), PortsOf("rdp"));
  const Lines other = {"Daderi_ALLOW_TCP_10_0_0_99 TCP 3389 10.0.0.99",
                       "Daderi_ALLOW_UDP_10_0_0_99 UDP 3389 10.0.0.99"};
  std::string name = address;
  for (char& c : name)
    if (c == '.' || c == ':' || c == '/') c = '_';
  const std::string tcp = "Daderi_ALLOW_TCP_" + name + " TCP ";
  const std::string udp = "Daderi_ALLOW_UDP_" + name + " UDP ";

  AddAllowRules(address.c_str(), PortsOf("tcp/22"));
  EXPECT_EQ(Concat({other, {tcp + "22 " + address}}), DescribeWithPorts(standin.Rules()));

  // TCP is now left out and loses its rule, while UDP gets port 53.
  AddAllowRules(address.c_str(), PortsOf("udp/53"));
  EXPECT_EQ(Concat({other, {udp + "53 " + address}}), DescribeWithPorts(standin.Rules()));

  // The empty list gives both protocols back without localport, shown as "-".
  AddAllowRules(address.c_str(), PortList());
  EXPECT_EQ(Concat({other, {tcp + "- " + address, udp + "- " + address}}),
            DescribeWithPorts(standin.Rules()));

  // ssh names only TCP port 22, so the UDP rule goes again.
  AddAllowRules(address.c_str(), PortsOf("ssh"));
  EXPECT_EQ(Concat({other, {tcp + "22 " + address}}), DescribeWithPorts(standin.Rules()));
}

INSTANTIATE_TEST_SUITE_P(Addresses, PortListReadmissionTest,
                         ::testing::Values("10.0.0.7", "2001:db8:1:2::/64"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           // Index 0 is the first value, the IPv4 address, and index 1 the /64
                           // network.
                           return std::string(param.index == 0 ? "IPv4Address" : "IPv6Network");
                         });

}  // namespace
