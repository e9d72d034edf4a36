// The command-line actions of Devededaza.exe that installers run: no window,
// no box, their lines in the log and an exit code.
#include <string>

#include "program_fixture.h"

namespace {

using ActionTest = ProgramTest;

// Four of the seeded names carry the program's prefixes and one is a rule the program did not
// make; only that one may remain, and the success line is logged once.
TEST_F(ActionTest, RemoveRulesTakesEveryRuleOfTheProgramAndNoOther) {
  WriteIni("[Auth]\r\nPort=29321\r\n");
  for (const char* name : {"Devededaza_PERMANENT_KNOCK_UDP", "Daderi_KNOCK_UDP_29321",
                           "Daderi_ALLOW_TCP_10_0_0_7", "Daderi_ALLOW_ICMPv4_10_0_0_7",
                           "Remote Desktop - User Mode (TCP-In)"})
    standin().SeedRule({name, {}});

  EXPECT_EQ(0u, RunAction("--remove-rules"));
  EXPECT_EQ(std::vector<std::string>{"Remote Desktop - User Mode (TCP-In)"}, standin().RuleNames());
  EXPECT_EQ(1, CountLog("Every Devededaza firewall rule removed.")) << LogText();
}

// FailWhen scripts a failure for any command line that contains the text, here the bulk delete;
// the action exits with 1 and the log gives the scripted exit code.
TEST_F(ActionTest, RemoveRulesFailsWhenTheBulkDeleteFails) {
  standin().FailWhen("Get-NetFirewallRule");
  EXPECT_EQ(1u, RunAction("--remove-rules"));
  EXPECT_EQ(1, CountLog("Removing the Daderi firewall rules may have failed. exit code=1"))
      << LogText();
}

// Exit code 0 both when there is something to undo and when there is not.
TEST_F(ActionTest, UndoStrictEnablesTheRecordedRulesAndThenFindsNothingToUndo) {
  // Two disabled inbound rules, of which only the first is named in the record; undo enables just
  // that one and deletes the record, so a second run finds nothing.
  standin().SeedRule({"RemoteDesktop-UserMode-In-TCP", {{"dir", "in"}, {"enable", "no"}}});
  standin().SeedRule({"WINRM-HTTP-In-TCP", {{"dir", "in"}, {"enable", "no"}}});
  WriteFileBytes(dir().File("Daderi_strict_saved.txt"), "RemoteDesktop-UserMode-In-TCP\r\n");
  EXPECT_EQ(0u, RunAction("--undo-strict"));
  EXPECT_EQ(1, CountLog("Strict undone: 1 inbound rules enabled again.")) << LogText();
  EXPECT_EQ("yes", standin().Rules().at(0).Field("enable"));
  EXPECT_EQ("no", standin().Rules().at(1).Field("enable"));
  EXPECT_FALSE(FileExists(dir().File("Daderi_strict_saved.txt")));

  EXPECT_EQ(0u, RunAction("--undo-strict"));
  EXPECT_EQ(1, CountLog("Nothing to undo: Strict has not disabled any rule.")) << LogText();
}

TEST_F(ActionTest, UndoStrictThatFailsKeepsTheRecordAndExitsWithOne) {
  // With the enable command failing, the record stays in place and the exit code is 1.
  standin().FailWhen("Enable-NetFirewallRule");
  WriteFileBytes(dir().File("Daderi_strict_saved.txt"), "RemoteDesktop-UserMode-In-TCP\r\n");
  EXPECT_EQ(1u, RunAction("--undo-strict"));
  EXPECT_TRUE(FileExists(dir().File("Daderi_strict_saved.txt")));
}

// The first import writes the ini because none exists yet; the second finds one and leaves it. So
// the bytes stay those of the first file and one import line is logged. The blank in the first
// name tests a quoted argument.
TEST_F(ActionTest, ImportConfigCopiesOnceAndNeverAgain) {
  ScopedTempDir fleet;
  std::string first = fleet.File("first settings.ini");
  std::string second = fleet.File("second.ini");
  WriteFileBytes(first, "[Auth]\r\nPort=29322\r\n");
  WriteFileBytes(second, "[Auth]\r\nPort=29323\r\n");

  EXPECT_EQ(0u, RunAction("--import-config \"" + first + "\""));
  EXPECT_EQ("[Auth]\r\nPort=29322\r\n", IniBytes());
  EXPECT_EQ(0u, RunAction("--import-config \"" + second + "\""));
  EXPECT_EQ("[Auth]\r\nPort=29322\r\n", IniBytes());
  EXPECT_EQ(1, CountLog("Config imported from " + first)) << LogText();
}

TEST_F(ActionTest, ImportConfigOfAMissingFileFails) {
  // A missing source gives exit 1, and no ini is made.
  EXPECT_EQ(1u, RunAction("--import-config \"" + dir().File("absent.ini") + "\""));
  EXPECT_FALSE(FileExists(dir().File("Daderi.ini")));
}

// The key actions of a program without a console of its own write to the
// standard output they were handed (here a file) and exit with 0 or 1.
TEST_F(ActionTest, KeyActionsWriteToRedirectedOutput) {
  WriteIni("[Auth]\r\nPort=29324\r\n");
  std::string out = dir().File("add.txt");
  // The ports name rdp expands to tcp/3389 and udp/3389, both in the report and in the keys file.
  EXPECT_EQ(0u, RunActionToFile("--add-key alice --ports rdp --ttl 3600", out));
  std::string ddkey = dir().File("alice.ddkey");
  EXPECT_EQ("Key alice added: ports tcp/3389,udp/3389, TTL cap 3600, expires never.\r\n"
            "Client key file: " + ddkey + "\r\n"
            "It holds the key's secret: hand it to the key's holder privately. They knock "
            "with:\r\n  daderi-knock --key-file alice.ddkey HOST\r\n",
            ReadFileBytes(out));
  std::string client = ReadFileBytes(ddkey);
  size_t secret = client.find("secret=");
  ASSERT_NE(std::string::npos, secret) << client;
  // Seven is the length of "secret="; the 64 characters after it are the secret, which the keys
  // file must hold and the log must not.
  std::string hex = client.substr(secret + 7, 64);
  EXPECT_NE(std::string::npos, client.find("\r\nport=29324\r\n")) << client;
  EXPECT_EQ("alice " + hex + " ports=tcp/3389,udp/3389 ttl=3600\r\n",
            ReadFileBytes(dir().File("Daderi_keys.txt")));

  out = dir().File("list.txt");
  EXPECT_EQ(0u, RunActionToFile("--list-keys", out));
  std::string listed = ReadFileBytes(out);
  // The listing has fixed-width columns: name, ports, TTL cap, expiry and state.
  EXPECT_NE(std::string::npos,
            listed.find("\r\nalice                             tcp/3389,udp/3389         3600  "
                        "   never       active\r\n"))
      << listed;

  out = dir().File("again.txt");
  // A second key with a taken name exits with 1.
  EXPECT_EQ(1u, RunActionToFile("--add-key alice", out));
  EXPECT_EQ("Key not added: the name alice is taken (the keys file has a key of that name, "
            "perhaps disabled).\r\n",
            ReadFileBytes(out));
  // A mistake on a key action's command line is told there too, not in a box.
  out = dir().File("mistake.txt");
  EXPECT_EQ(1u, RunActionToFile("--add-key bob --ttl", out));
  EXPECT_EQ("--ttl needs a number of seconds.\r\n", ReadFileBytes(out));

  out = dir().File("revoke.txt");
  EXPECT_EQ(0u, RunActionToFile("--revoke-key alice", out));
  EXPECT_EQ("Key alice revoked; 0 admissions closed.\r\n", ReadFileBytes(out));
  EXPECT_EQ(1, CountLog("Key alice revoked; 0 admissions closed.")) << LogText();
  // The log is searched for the first 16 characters of the secret.
  EXPECT_EQ(std::string::npos, LogText().find(hex.substr(0, 16))) << LogText();
}

}  // namespace
