// The key actions of Devededaza.exe run in this process on a temporary data
// folder: what they write to the keys file and the client key file, what
// they say on the console and in the log, and their exit codes.
#include "key_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client_key_file.h"
#include "data_files.h"
#include "file_access.h"
#include "firewall_standin_client.h"
#include "keys_file.h"
#include "platform_facts.h"
#include "test_support.h"

namespace {

// 2027-01-15 08:00:00 UTC.
constexpr TimeValue kNow = 1800000000;

// Writes each byte as two lowercase digits, high nibble first (0xa5 becomes "a5"). This lets the
// secret read back from the client key file be compared with the hex secret in the keys line.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

// Builds the options of the add-key action. An empty ports, ttl or expires string means the option
// was not given, which AddKeyAppendsAFreshKeyWithDefaults shows turns into every port, no cap and
// no expiry.
ProgramOptions AddKeyOptions(const std::string& name, const std::string& ports = "",
                             const std::string& ttl = "", const std::string& expires = "") {
  ProgramOptions options;
  options.action = ProgramAction::kAddKey;
  options.keyName = name;
  options.keyPorts = ports;
  options.keyTtl = ttl;
  options.keyExpires = expires;
  return options;
}

// A stand-in for the Windows service: whether it runs, and what it does
// when asked to read the keys file.
struct FakeService {
  // Answer of the link's first callback; when true, AddKey asks for a reload and RevokeKey leaves
  // the closing to the service and waits for it.
  bool runs = false;
  bool answers = true;        // the control reaches it
  bool closes = true;         // it empties the whitelist file of the key's entries
  // Counts calls of the pause callback; the test whose service never closes expects 100 of them
  // with the 10000 FakeLink passes.
  int pauses = 0;
  // Counted on every request, including the ones refused when answers is false.
  int reloads = 0;
  // Stays empty whenever the running service is left to do the closing.
  std::vector<std::string> closedByFile;  // names given to the file-listed closure
};
// The lambdas in FakeLink capture nothing, so they reach the current test's FakeService through
// this pointer, which SetUp sets and TearDown clears.
FakeService* service = nullptr;

// Members in order: whether the service runs, the reload request, the pause, the wait value, and
// the closure of file-listed entries. The wait test's message speaks of 10 seconds for this value.
KeyServiceLink FakeLink() {
  return {[] { return service->runs; },
          [] {
            // Counted before the answers check, so a refused request still shows up in reloads.
            ++service->reloads;
            if (!service->answers) return false;
            // Replaces the whitelist with a single entry that has no key field. CountKeyAdmissions
            // for the revoked key then gives 0, and RevokeKey's wait ends at once.
            if (service->closes) WriteFileBytes(whitelistFilePath, "198.51.100.9 1800000600\r\n");
            return true;
          },
          [](int) { ++service->pauses; },
          10000,
          [](const char* key) -> size_t {
            // Returns a fixed 2; that is the count printed in "2 admissions closed".
            service->closedByFile.push_back(key);
            return 2;
          }};
}

// Each test gets a temporary data folder, a capture of the log messages, a clock fixed at kNow and
// a fresh FakeService.
class KeyActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { service = &service_; }
  void TearDown() override { service = nullptr; }

  // Reads the keys file whole, so tests can compare its exact bytes, CRLF included.
  std::string KeysBytes() const { return ReadFileBytes(keysFilePath); }
  // The client key file is expected in the data folder, named after the key with the .ddkey
  // extension.
  std::string DdkeyPath(const std::string& name) const {
    return files_.dir().File(name + ".ddkey");
  }

  DataFilesInTemp files_;
  LogCapture log_;
  // Fixed time, so "today" in the expiry checks is the day of kNow.
  FakeClock clock_{kNow};
  FakeService service_;
};

TEST_F(KeyActionsTest, AddKeyWritesTheKeyLineAndAPrivateClientKeyFile) {
  // The port in the INI is the one the client key file must carry.
  WriteFileBytes(iniFilePath, "[Auth]\r\nPort=29321\r\n");
  std::string console;
  ASSERT_EQ(0,
            AddKey(AddKeyOptions("alice", "rdp", "3600", "2027-06-30"), FakeLink(), &console));

  ClientKey client;
  std::string reason;
  ASSERT_TRUE(ParseClientKeyFile(ReadFileBytes(DdkeyPath("alice")), &client, &reason)) << reason;
  EXPECT_STREQ("alice", client.name.text);
  EXPECT_EQ(29321, client.port);
  std::string secret = Hex(client.secret, sizeof client.secret);
  // An all-zero secret would mean none was generated. The same hex must also appear in the keys
  // line below.
  EXPECT_NE(std::string(64, '0'), secret);
  // "rdp" is written expanded, as tcp/3389,udp/3389, and the options follow the secret in the
  // order ports, ttl, expires.
  EXPECT_EQ("alice " + secret + " ports=tcp/3389,udp/3389 ttl=3600 expires=2027-06-30\r\n",
            KeysBytes());
  EXPECT_EQ(FileAccess::kProtected, ReadFileAccess(DdkeyPath("alice").c_str()));
  int bits = FilePermissionBits(DdkeyPath("alice"));
  // FilePermissionBits gives a negative value where the file system has no mode bits; only
  // elsewhere must the mode be 0600.
  if (bits >= 0) {
    EXPECT_EQ(0600, bits);
  }

  // The knock command uses the file's bare name, while the "Client key file" line gives its full
  // path.
  EXPECT_EQ("Key alice added: ports tcp/3389,udp/3389, TTL cap 3600, expires 2027-06-30.\n"
            "Client key file: " + DdkeyPath("alice") + "\n"
            "It holds the key's secret: hand it to the key's holder privately. They knock "
            "with:\n  daderi-knock --key-file alice.ddkey HOST\n",
            console);
  EXPECT_EQ(std::vector<std::string>{"Key alice added (ports tcp/3389,udp/3389, TTL cap 3600, "
                                     "expires 2027-06-30); client key file " +
                                     DdkeyPath("alice")},
            log_.Messages());
  // The secret must not reach the log file, neither in the log line above nor anywhere else.
  EXPECT_EQ(std::string::npos, files_.LogBytes().find(secret));
  // No reload, since runs is false.
  EXPECT_EQ(0, service_.reloads);
}

// The running service is asked to read the keys file at once, so that the
// new key opens without waiting for its next look at the file.
TEST_F(KeyActionsTest, AddKeyAsksARunningServiceToReadTheKeysFile) {
  service_.runs = true;
  // Leaves the whitelist file alone; only the reload count matters here.
  service_.closes = false;
  std::string console;
  ASSERT_EQ(0, AddKey(AddKeyOptions("alice"), FakeLink(), &console));
  EXPECT_EQ(1, service_.reloads);
  // A refused key changes nothing the service needs to read.
  ASSERT_EQ(1, AddKey(AddKeyOptions("alice"), FakeLink(), &console));
  EXPECT_EQ(1, service_.reloads);
}

// Each key gets its own secret, and a key without options every port, no
// cap and no expiry; the lines already there stay as they were.
TEST_F(KeyActionsTest, AddKeyAppendsAFreshKeyWithDefaults) {
  WriteFileBytes(keysFilePath, "# team\r\nbob " + std::string(64, 'b') + "\r\n");
  std::string console;
  // A name with '.' and '-' is allowed.
  ASSERT_EQ(0, AddKey(AddKeyOptions("carol.ops-1"), FakeLink(), &console));
  EXPECT_EQ(0u, console.find("Key carol.ops-1 added: ports every port, TTL cap none, expires "
                             "never.\n"));
  ClientKey client;
  std::string reason;
  ASSERT_TRUE(ParseClientKeyFile(ReadFileBytes(DdkeyPath("carol.ops-1")), &client, &reason));
  // With no INI file, the client key file gets the default port 45678.
  EXPECT_EQ(45678, client.port);
  // The new line is appended after the existing lines, with no option fields, because none were
  // given.
  EXPECT_EQ("# team\r\nbob " + std::string(64, 'b') + "\r\ncarol.ops-1 " +
                Hex(client.secret, sizeof client.secret) + "\r\n",
            KeysBytes());
}

// The message is both the whole console text, once a newline is added, and the only log message.
struct RefusalCase {
  const char* name;
  ProgramOptions options;
  std::string message;
};

class AddKeyRefusalTest : public KeyActionsTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

// A refusal writes nothing, says why on the console and in its own log line,
// and exits with 1.
TEST_P(AddKeyRefusalTest, WritesNothingAndSaysWhy) {
  // Holds a disabled key and a line with an unreadable secret. Both names still count as taken, so
  // a refusal can be checked against each.
  const std::string kept = "# team\r\nalice " + std::string(64, 'a') + " disabled\r\ndave zz\r\n";
  WriteFileBytes(keysFilePath, kept);
  std::string console;
  EXPECT_EQ(1, AddKey(GetParam().options, FakeLink(), &console));
  EXPECT_EQ(GetParam().message + "\n", console);
  EXPECT_EQ(std::vector<std::string>{GetParam().message}, log_.Messages());
  EXPECT_EQ(kept, KeysBytes());
  // The check covers both halves of a refusal: no keys-file line and no client key file.
  EXPECT_FALSE(FileExists(DdkeyPath(GetParam().options.keyName)));
}

// Names must be 1 to 32 characters of lower-case letters, digits, '.', '_' and '-', so "Carol", 33
// letters and a name with '/' are refused. A TTL of 5 is below 10 and "1h" is not whole seconds.
// One date is a day that does not exist, one is not YYYY-MM-DD, and one is the day before the
// clock's day.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddKeyRefusalTest,
    ::testing::Values(
        RefusalCase{"upper_case_name", AddKeyOptions("Carol"),
                    "Key not added: bad name \"Carol\" (1 to 32 of a-z, 0-9, '.', '_' and '-')."},
        RefusalCase{"long_name", AddKeyOptions(std::string(33, 'c')),
                    "Key not added: bad name \"" + std::string(33, 'c') +
                        "\" (1 to 32 of a-z, 0-9, '.', '_' and '-')."},
        RefusalCase{"name_with_a_slash", AddKeyOptions("../x"),
                    "Key not added: bad name \"../x\" (1 to 32 of a-z, 0-9, '.', '_' and '-')."},
        RefusalCase{"taken_by_a_disabled_key", AddKeyOptions("alice"),
                    "Key not added: the name alice is taken (the keys file has a key of that "
                    "name, perhaps disabled)."},
        RefusalCase{"taken_by_a_line_that_is_skipped", AddKeyOptions("dave"),
                    "Key not added: the name dave is taken (the keys file has a key of that "
                    "name, perhaps disabled)."},
        RefusalCase{"bad_list", AddKeyOptions("carol", "tcp/0"),
                    "Key not added: bad port list: bad port in \"tcp/0\"."},
        RefusalCase{"bad_ttl_short", AddKeyOptions("carol", "rdp", "5"),
                    "Key not added: bad ttl \"5\" (whole seconds from 10 to 86400)."},
        RefusalCase{"bad_ttl_word", AddKeyOptions("carol", "", "1h"),
                    "Key not added: bad ttl \"1h\" (whole seconds from 10 to 86400)."},
        RefusalCase{"bad_date", AddKeyOptions("carol", "", "", "2027-02-29"),
                    "Key not added: bad date \"2027-02-29\" (YYYY-MM-DD, a real date)."},
        RefusalCase{"bad_date_format", AddKeyOptions("carol", "", "", "30.06.2027"),
                    "Key not added: bad date \"30.06.2027\" (YYYY-MM-DD, a real date)."},
        RefusalCase{"date_passed", AddKeyOptions("carol", "", "", "2027-01-14"),
                    "Key not added: bad date: 2027-01-14 has passed."}),
    CaseName());

// The expiry day itself still counts: the key works through all of it.
TEST_F(KeyActionsTest, AnExpiryOfTodayIsTaken) {
  // An expiry equal to the clock's day is accepted; only earlier days count as passed.
  std::string console;
  EXPECT_EQ(0, AddKey(AddKeyOptions("carol", "", "", "2027-01-15"), FakeLink(), &console))
      << console;
}

TEST_F(KeyActionsTest, ListKeysShowsEachKeyWithItsStateAndNoSecret) {
  const std::string secrets[] = {std::string(64, 'a'), std::string(64, 'b'),
                                 std::string(64, 'c'), std::string(64, 'd')};
  WriteFileBytes(keysFilePath, "alice " + secrets[0] + " ports=rdp ttl=3600\r\n"
                               "bob " + secrets[1] + " expires=2027-01-14\r\n"
                               "# carol left\r\ncarol " + secrets[2] + " ports=ssh disabled\r\n"
                               "dave " + secrets[3] + " ports=tcp/22,winrm expires=2027-01-15\r\n"
                               "Eve zz\r\n");
  std::string console;
  ASSERT_EQ(0, ListKeys(&console));
  // Port names are expanded ("winrm" becomes tcp/5985,tcp/5986). An expiry before the clock's day
  // shows "expired", one on that day "active", and "disabled" wins over both. The columns are
  // padded to fixed widths.
  EXPECT_EQ("Keys in " + std::string(keysFilePath) + ":\n"
            "NAME                              PORTS                     TTL CAP  EXPIRES     STATE\n"
            "alice                             tcp/3389,udp/3389         3600     never       active\n"
            "bob                               every port                none     2027-01-14  expired\n"
            "carol                             tcp/22                    none     never       disabled\n"
            "dave                              tcp/22,tcp/5985,tcp/5986  none     2027-01-15  active\n",
            console);
  // The skipped line is reported in the log, not on the console, and the count covers only the
  // four readable keys.
  EXPECT_EQ((std::vector<std::string>{"Keys file line 6 ignored: bad name", "Keys listed: 4."}),
            log_.Messages());
  for (const std::string& secret : secrets) {
    // Checking a 16-character piece also catches a secret that is printed cut short.
    EXPECT_EQ(std::string::npos, console.find(secret.substr(0, 16)));
    EXPECT_EQ(std::string::npos, files_.LogBytes().find(secret.substr(0, 16)));
  }
}

TEST_F(KeyActionsTest, ListKeysWithoutAFileSaysSo) {
  std::string console;
  ASSERT_EQ(0, ListKeys(&console));
  // Without a keys file the listing still succeeds and shows "(none)".
  EXPECT_NE(std::string::npos, console.find("\n(none)\n")) << console;
  EXPECT_EQ(std::vector<std::string>{"Keys listed: 0."}, log_.Messages());
}

const std::string kAliceLine = "alice " + std::string(64, 'a') + " ports=rdp\r\n";
const std::string kBobLine = "bob " + std::string(64, 'b') + "\r\n";
// Two entries of alice (one of them a prefix) and one entry with no key field, so the count for
// alice is 2.
const std::string kWhitelist =
    "203.0.113.7 1800000600 key=alice ports=tcp/3389,udp/3389\r\n"
    "198.51.100.9 1800000600\r\n"
    "2001:db8:1:2::/64 1800000900 key=alice\r\n";

// Without a running service the action closes the admissions itself.
TEST_F(KeyActionsTest, RevokeKeyDisablesTheKeyAndClosesItsAdmissions) {
  WriteFileBytes(keysFilePath, kAliceLine + kBobLine);
  std::string console;
  // With runs false, the action closes the admissions itself through the file-listed closure,
  // which reports 2.
  EXPECT_EQ(0, RevokeKey("alice", FakeLink(), &console));
  EXPECT_EQ("Key alice revoked; 2 admissions closed.\n", console);
  // "disabled" is appended to alice's line; bob's line is left byte for byte.
  EXPECT_EQ("alice " + std::string(64, 'a') + " ports=rdp disabled\r\n" + kBobLine, KeysBytes());
  EXPECT_EQ(std::vector<std::string>{"alice"}, service_.closedByFile);
  EXPECT_EQ(std::vector<std::string>{"Key alice revoked; 2 admissions closed."}, log_.Messages());

  // Once more: nothing left to disable, the admissions are closed again.
  console.clear();
  // A second revoke still exits with 0 and still runs the closure, so anything admitted since the
  // first revoke is closed too.
  EXPECT_EQ(0, RevokeKey("alice", FakeLink(), &console));
  EXPECT_EQ("Key alice was disabled already; 2 admissions closed.\n", console);
}

// The program's own link: no service runs for this test program, so the
// action takes the key's entries out of the whitelist file and deletes their
// rules; other entries and their rules stay.
TEST_F(KeyActionsTest, RevokeKeyWithoutAServiceClosesTheListedAdmissions) {
  FirewallStandin firewall;
  // Rules for both protocols of alice's entry, whose ports are tcp/3389 and udp/3389, and the TCP
  // rule of bob's entry.
  for (const char* rule : {"Daderi_ALLOW_TCP_203_0_113_7", "Daderi_ALLOW_UDP_203_0_113_7",
                           "Daderi_ALLOW_TCP_198_51_100_9"})
    firewall.SeedRule({rule, {}});
  WriteFileBytes(keysFilePath, kAliceLine + kBobLine);
  WriteFileBytes(whitelistFilePath, "203.0.113.7 1800000600 key=alice ports=tcp/3389,udp/3389\r\n"
                                    "198.51.100.9 1800000600 key=bob\r\n");
  std::string console;
  EXPECT_EQ(0, RevokeKey("alice", SystemKeyServiceLink(), &console));
  // Only the entry marked key=alice counts; bob's entry and its rule stay.
  EXPECT_EQ("Key alice revoked; 1 admissions closed.\n", console);
  EXPECT_EQ(std::vector<std::string>{"Daderi_ALLOW_TCP_198_51_100_9"}, firewall.RuleNames());
  std::string whitelist = files_.WhitelistBytes();
  EXPECT_EQ(std::string::npos, whitelist.find("203.0.113.7")) << whitelist;
  EXPECT_EQ(0u, whitelist.find("198.51.100.9 1800000600 key=bob")) << whitelist;
  std::vector<std::string> log = log_.Messages();
  // The removal is logged exactly once, and the summary is the last message.
  EXPECT_EQ(1, std::count(log.begin(), log.end(),
                          "Whitelist removed: 203.0.113.7 (key alice revoked)"));
  EXPECT_EQ("Key alice revoked; 1 admissions closed.", log.back());
}

TEST_F(KeyActionsTest, RevokeKeyOfAnUnknownNameRefuses) {
  WriteFileBytes(keysFilePath, kAliceLine);
  // The name must match exactly: a prefix, a different case and the empty name are all refused.
  for (const char* name : {"alic", "Alice", ""}) {
    std::string console;
    EXPECT_EQ(1, RevokeKey(name, FakeLink(), &console));
    std::string message = "Key not revoked: no key is named \"" + std::string(name) + "\".";
    EXPECT_EQ(message + "\n", console);
    EXPECT_EQ(message, log_.Messages().back());
  }
  EXPECT_EQ(kAliceLine, KeysBytes());
  // A refusal never reaches the closure.
  EXPECT_TRUE(service_.closedByFile.empty());
}

// The running service keeps the whitelist: it is asked, and the action waits
// until the file lists none of the key's entries.
TEST_F(KeyActionsTest, RevokeKeyThroughTheRunningServiceWaitsForItsClosing) {
  WriteFileBytes(keysFilePath, kAliceLine);
  WriteFileBytes(whitelistFilePath, kWhitelist);
  service_.runs = true;
  std::string console;
  EXPECT_EQ(0, RevokeKey("alice", FakeLink(), &console));
  // The count of 2 is taken from the whitelist before the service rewrites it. The service's
  // rewrite leaves no alice entry, so no pause is needed and the action closes nothing itself.
  EXPECT_EQ("Key alice revoked; the service closed its 2 admissions.\n", console);
  EXPECT_TRUE(service_.closedByFile.empty());
  EXPECT_EQ(0, service_.pauses);
}

TEST_F(KeyActionsTest, RevokeKeyThroughAServiceThatDoesNotCloseFailsAfterItsWait) {
  WriteFileBytes(keysFilePath, kAliceLine);
  WriteFileBytes(whitelistFilePath, kWhitelist);
  service_.runs = true;
  service_.closes = false;
  std::string console;
  // The whitelist keeps both of alice's entries, so the action pauses 100 times and then exits
  // with 1. The key line is disabled all the same.
  EXPECT_EQ(1, RevokeKey("alice", FakeLink(), &console));
  EXPECT_EQ("Key alice revoked, but the service had not closed its admissions after 10 "
            "seconds.\n",
            console);
  EXPECT_EQ(100, service_.pauses);
  EXPECT_TRUE(service_.closedByFile.empty());

  // The reload request now fails. Since the key was disabled by the call above, the message starts
  // with "was disabled already".
  service_.answers = false;
  console.clear();
  EXPECT_EQ(1, RevokeKey("alice", FakeLink(), &console));
  EXPECT_EQ("Key alice was disabled already, but the service could not be asked to read the "
            "keys file.\n",
            console);
}

TEST_F(KeyActionsTest, ACommandLineMistakeOfAKeyActionIsReportedOnTheConsole) {
  ProgramOptions options = ParseProgramOptions("--add-key");
  std::string console;
  // A parse mistake makes RunKeyAction exit with 1 and report the mistake both on the console and
  // in the log.
  EXPECT_EQ(1, RunKeyAction(options, FakeLink(), &console));
  EXPECT_EQ("--add-key needs a key name.\n", console);
  EXPECT_EQ(std::vector<std::string>{"--add-key needs a key name."}, log_.Messages());
}

struct CountCase {
  const char* name;
  std::string text;
  size_t count;
};

class CountKeyAdmissionsTest : public ::testing::TestWithParam<CountCase> {};

// An entry counts when one of its fields, split at spaces or tabs, is exactly key=NAME.
TEST_P(CountKeyAdmissionsTest, CountsTheLinesOfTheKey) {
  EXPECT_EQ(GetParam().count, CountKeyAdmissions(GetParam().text, "alice"));
}

// Names that merely start or end like alice, and a field that only ends in "key=alice", are not
// counted. A last line without its line end, LF-only lines and a tab before the next field are
// counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountKeyAdmissionsTest,
    ::testing::Values(
        CountCase{"none", "", 0},
        CountCase{"entries_without_keys", "10.0.0.1 1800000600\r\n10.0.0.2 1800000600\r\n", 0},
        CountCase{"two_lines", kWhitelist, 2},
        CountCase{"last_line_without_its_end", "10.0.0.1 1800000600 key=alice", 1},
        CountCase{"lf_lines", "10.0.0.1 1800000600 key=alice\n10.0.0.2 1 key=alice\n", 2},
        CountCase{"another_key_with_the_name_as_its_start",
                  "10.0.0.1 1800000600 key=alice2\r\n10.0.0.2 1 key=alice.ops\r\n", 0},
        CountCase{"a_key_ending_in_the_name", "10.0.0.1 1800000600 key=malice\r\n", 0},
        CountCase{"not_a_field_of_its_own", "10.0.0.1 1800000600 monkey=alice\r\n", 0},
        CountCase{"a_field_after_it", "10.0.0.1 1800000600 key=alice ports=tcp/22\r\n", 1},
        CountCase{"tab_separated", "10.0.0.1 1800000600 key=alice\tports=tcp/22\r\n", 1}),
    CaseName());

}  // namespace
