#include "whitelist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "access_lock_probe.h"
#include "command_runner.h"
#include "compat.h"
#include "data_files.h"
#include "firewall_rules.h"
#include "firewall_standin_client.h"
#include "given_up.h"
#include "platform_facts.h"
#include "port_list.h"
#include "settings.h"
#include "test_support.h"
#include "whitelist_store.h"

namespace {

// Start time of every fixture's clock. Expected expiries are written relative to it, so a grant
// under the default TTL of 1800 is expected at kNow + 1800.
constexpr TimeValue kNow = 1700000000;

// Expected and captured log lines, commands and rule names are all compared as plain string
// vectors.
typedef std::vector<std::string> Lines;

// Rule names embed the address with '.', ':' and '/' replaced by '_'. For example
// "2001:db8:1:2::/64" becomes "2001_db8_1_2___64", as the rule names in the field restore cases
// expect.
std::string Underscored(std::string address) {
  for (char& c : address)
    if (c == '.' || c == ':' || c == '/') c = '_';
  return address;
}

Lines Deletes(const std::string& address) {
  Lines lines;
  const char* icmp = address.find(':') == std::string::npos ? "ICMPv4" : "ICMPv6";
  for (const char* tag : {"TCP", "UDP", icmp})
    lines.push_back("CMD: netsh advfirewall firewall delete rule name=\"Daderi_ALLOW_" +
                    std::string(tag) + "_" + Underscored(address) + "\"");
  return lines;
}

// What AddAllowRules logs with AllowICMPv4 off.
Lines Adds(const std::string& address) {
  // Adding starts with the same three deletes, so a refresh replaces rules of the same names
  // instead of duplicating them. Index 3 of the result is therefore the TCP add command.
  Lines lines = Deletes(address);
  // No localport appears, so these are the rules of an admission to every port. Only TCP and UDP
  // are added because AllowICMPv4 is off.
  for (const char* tag : {"TCP", "UDP"})
    lines.push_back("CMD: netsh advfirewall firewall add rule name=\"Daderi_ALLOW_" +
                    std::string(tag) + "_" + Underscored(address) +
                    "\" dir=in action=allow protocol=" + tag + " remoteip=" + address +
                    " profile=any enable=yes");
  lines.push_back("Firewall allow rules added for IP: " + address);
  return lines;
}

// The log without the runner's report of a command that failed (deleting a
// rule that is not there fails): the commands and this part's own lines.
Lines Sequence(const Lines& messages) {
  Lines lines;
  // compare(0, n, prefix) is nonzero for any line that does not start with the prefix, shorter
  // lines included, so only the three report kinds are dropped.
  for (const std::string& m : messages)
    if (m.compare(0, 14, "CMD exit code:") != 0 && m.compare(0, 17, "CMD error output:") != 0 &&
        m.compare(0, 21, "CMD returned non-zero") != 0)
      lines.push_back(m);
  return lines;
}

// Both overloads take the left operand by value, so a chain such as Adds(a) + "line" + Adds(b)
// builds a new vector and leaves the helpers' results untouched.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Lines operator+(Lines a, const std::string& line) {
  a.push_back(line);
  return a;
}

std::string Line(const std::string& address, TimeValue expireTime) {
  // One file line as each rewrite is expected to write it: the address, one space, the expiry in
  // decimal, then CR LF.
  return address + " " + std::to_string(expireTime) + "\r\n";
}

// Address and expiry alone, for comparing lists in tests where key and ports play no part; PrintTo
// lets gtest show an entry on a mismatch.
struct Entry {
  std::string ip;
  TimeValue expireTime;
  bool operator==(const Entry& o) const { return ip == o.ip && expireTime == o.expireTime; }
};
void PrintTo(const Entry& e, std::ostream* out) { *out << e.ip << " " << e.expireTime; }

std::vector<Entry> Listed() {
  std::vector<Entry> entries;
  // Keeps only the address and expiry of each entry, in list order.
  for (const WhitelistEntry& e : WhitelistSnapshot()) entries.push_back({e.ip, e.expireTime});
  return entries;
}

// Lists that no sequence of knocks could make (the same address twice, say)
// are put in place directly.
void SetListed(const std::vector<Entry>& entries) {
  // Writes the list under AccessLock, the same lock the threaded tests hold around their own
  // direct edits. The file and the firewall are not touched, so the file keeps whatever it held.
  std::lock_guard<std::mutex> hold(AccessLock());
  Whitelist.clear();
  for (const Entry& e : entries) Whitelist.push_back({e.ip, e.expireTime});
}

class WhitelistTest : public ::testing::Test {
 protected:
  // The list lives outside the fixture, so it is emptied on both construction and destruction.
  // AllowICMPv4 is turned off so that grants log exactly the commands Adds() predicts.
  WhitelistTest() {
    SetListed({});
    SettingsRecord settings = SnapshotSettings();
    settings.AllowICMPv4 = 0;
    CommitSettings(settings);
  }
  ~WhitelistTest() override { SetListed({}); }

  // Reads the whitelist file in this test's temporary data directory. WriteFile puts raw bytes at
  // whitelistFilePath, so restore and key revocation can be fed any content.
  std::string FileBytes() const { return files.WhitelistBytes(); }
  void WriteFile(const std::string& bytes) const { WriteFileBytes(whitelistFilePath, bytes); }

  std::vector<std::string> RuleNames() const { return firewall.RuleNames(); }

  DataFilesInTemp files;
  FakeClock clock{kNow};
  LogCapture pane;
  FirewallStandin firewall;
};

Lines RulesOf(const std::string& address) {
  return {"Daderi_ALLOW_TCP_" + Underscored(address), "Daderi_ALLOW_UDP_" + Underscored(address)};
}

// ---- grant, revoke, sweep, clear ----

TEST_F(WhitelistTest, GrantAppendsAddsTheRulesWritesTheFileAndLogs) {
  // Grants append in order. Each grant rewrites the file and runs its deletes and adds before the
  // line that names the TTL.
  GrantAccess("10.0.0.1");
  GrantAccess("192.168.1.20");
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 1800}, {"192.168.1.20", kNow + 1800}}),
            Listed());
  EXPECT_EQ(Line("10.0.0.1", kNow + 1800) + Line("192.168.1.20", kNow + 1800), FileBytes());
  EXPECT_EQ(Adds("10.0.0.1") + "Whitelist added: 10.0.0.1, TTL=1800" + Adds("192.168.1.20") +
                "Whitelist added: 192.168.1.20, TTL=1800",
            Sequence(pane.Messages()));
  EXPECT_EQ(RulesOf("10.0.0.1") + RulesOf("192.168.1.20"), RuleNames());
}

TEST_F(WhitelistTest, GrantOfAListedAddressRefreshesItInPlace) {
  GrantAccess("10.0.0.1");
  GrantAccess("10.0.0.2");
  // After 100 seconds and a TTL of 60, the refresh sets the expiry to kNow + 100 + 60 = kNow +
  // 160. The entry keeps its place at the front of the list.
  clock.Advance(100);
  SettingsRecord settings = SnapshotSettings();
  settings.TTL = 60;
  CommitSettings(settings);
  // From here on, only the refresh's lines are compared.
  pane.Clear();
  GrantAccess("10.0.0.1");
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 160}, {"10.0.0.2", kNow + 1800}}), Listed());
  EXPECT_EQ(Line("10.0.0.1", kNow + 160) + Line("10.0.0.2", kNow + 1800), FileBytes());
  EXPECT_EQ(Adds("10.0.0.1") + "Whitelist refreshed: 10.0.0.1, TTL=60", Sequence(pane.Messages()));
  EXPECT_EQ(RulesOf("10.0.0.2") + RulesOf("10.0.0.1"), RuleNames());
}

TEST_F(WhitelistTest, AddressesAreComparedByteForByte) {
  GrantAccess("10.0.0.1");
  GrantAccess("010.0.0.1");
  GrantAccess("10.0.0.12");
  EXPECT_EQ(3u, Listed().size());
  pane.Clear();
  RevokeAccess("10.0.0.1");
  EXPECT_EQ((std::vector<Entry>{{"010.0.0.1", kNow + 1800}, {"10.0.0.12", kNow + 1800}}), Listed());
}

TEST_F(WhitelistTest, RevokeRemovesTheFirstMatchDeletesTheRulesAndLogs) {
  // The grants create rules for both addresses. SetListed then puts in a duplicate with a
  // different expiry, so the test can tell which copy goes.
  GrantAccess("10.0.0.1");
  GrantAccess("10.0.0.2");
  SetListed({{"10.0.0.1", kNow + 5}, {"10.0.0.2", kNow + 6}, {"10.0.0.1", kNow + 7}});
  pane.Clear();
  RevokeAccess("10.0.0.1");
  EXPECT_EQ(RulesOf("10.0.0.2"), RuleNames());
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.2", kNow + 6}, {"10.0.0.1", kNow + 7}}), Listed());
  EXPECT_EQ(Line("10.0.0.2", kNow + 6) + Line("10.0.0.1", kNow + 7), FileBytes());
  EXPECT_EQ(Deletes("10.0.0.1") + "Whitelist removed by close password: 10.0.0.1",
            Sequence(pane.Messages()));
}

TEST_F(WhitelistTest, RevokeOfAnUnlistedAddressStillDeletesAndRewrites) {
  SetListed({{"10.0.0.2", kNow + 6}});
  // An address that is not in the list still has its three deletes run, and the file is rewritten
  // from the unchanged list.
  RevokeAccess("10.0.0.9");
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.2", kNow + 6}}), Listed());
  EXPECT_EQ(Line("10.0.0.2", kNow + 6), FileBytes());
  EXPECT_EQ(Deletes("10.0.0.9") + "Close password OK, but IP was not in whitelist: 10.0.0.9",
            Sequence(pane.Messages()));
}

TEST_F(WhitelistTest, SweepRemovesWhatIsDueInOrderAndKeepsTheRest) {
  for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) GrantAccess(address);
  pane.Clear();
  SetListed({{"10.0.0.1", kNow + 1},
             {"10.0.0.2", kNow},
             {"10.0.0.3", kNow - 50},
             {"10.0.0.4", kNow + 2},
             {"10.0.0.5", INT32_MIN}});
  SweepExpired();
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 1}, {"10.0.0.4", kNow + 2}}), Listed());
  EXPECT_EQ(Line("10.0.0.1", kNow + 1) + Line("10.0.0.4", kNow + 2), FileBytes());
  // Entries are swept in list order, and each logs its expired line before its deletes.
  EXPECT_EQ(Lines{"Whitelist expired: 10.0.0.2"} + Deletes("10.0.0.2") +
                "Whitelist expired: 10.0.0.3" + Deletes("10.0.0.3") +
                "Whitelist expired: 10.0.0.5" + Deletes("10.0.0.5"),
            Sequence(pane.Messages()));
  EXPECT_EQ(RulesOf("10.0.0.1"), RuleNames());
}

TEST_F(WhitelistTest, SweepWithNothingDueRunsNothingAndLeavesTheFileAlone) {
  SetListed({{"10.0.0.1", kNow + 1}});
  // Sentinel content that no rewrite could produce; if it survives, the sweep did not write the
  // file.
  WriteFile("left as it was\r\n");
  SweepExpired();
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 1}}), Listed());
  EXPECT_EQ("left as it was\r\n", FileBytes());
  EXPECT_TRUE(pane.Messages().empty());
}

TEST_F(WhitelistTest, ClearEmptiesListAndFileWithoutACommandOrALine) {
  GrantAccess("10.0.0.1");
  GrantAccess("10.0.0.2");
  pane.Clear();
  // Clearing the journal makes the later empty check cover only ClearWhitelist.
  firewall.ClearJournal();
  ClearWhitelist();
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(FileExists(whitelistFilePath));
  EXPECT_EQ("", FileBytes());
  EXPECT_TRUE(pane.Messages().empty());
  EXPECT_TRUE(firewall.Journal().empty());
  EXPECT_EQ(RulesOf("10.0.0.1") + RulesOf("10.0.0.2"), RuleNames());
}

TEST_F(WhitelistTest, ExpiryNearTheEndOfTimeDoesNotWrapIntoThePast) {
  // INT64_MAX - 10 + 1800 exceeds INT64_MAX, so the expiry is expected to stop at INT64_MAX
  // instead of wrapping negative. Since it is still after now, it survives the sweep.
  clock.Set(INT64_MAX - 10);
  GrantAccess("10.0.0.1");
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", INT64_MAX}}), Listed());
  SweepExpired();
  EXPECT_EQ(1u, Listed().size());
}

// Past January 2038 an admission lasts its TTL, is written to the file and
// read back with its whole expiry, and expires on time.
TEST_F(WhitelistTest, AdmissionIn2040IsKeptRestoredAndSweptOnTime) {
  // The expiry 2208988800 + 1800 = 2208990600 is above INT32_MAX, so the file line checks that it
  // is written in full.
  const TimeValue k2040 = 2208988800;  // 2040-01-01 00:00:00 UTC
  clock.Set(k2040);
  GrantAccess("10.0.0.1");
  EXPECT_EQ("10.0.0.1 2208990600\r\n", FileBytes());
  // Emptying the list in memory makes the restore the only source of the entry.
  SetListed({});
  RestoreWhitelist();
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", k2040 + 1800}}), Listed());
  // One second before its expiry the entry stays; at its expiry it goes.
  clock.Set(k2040 + 1799);
  SweepExpired();
  EXPECT_EQ(1u, Listed().size());
  clock.Set(k2040 + 1800);
  SweepExpired();
  EXPECT_TRUE(Listed().empty());
}

// ---- restore ----

struct RestoreCase {
  // Labels the case when gtest prints it through PrintTo.
  const char* name;
  std::string file;
  std::vector<Entry> listed;  // the list afterwards
  std::string fileAfter;      // the file afterwards
  Lines ignored;              // tokens named as not being addresses
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

// In these cases, an expiry at or before now is dropped without a line. Reading stops at the first
// line whose expiry is not a number, is missing, or exceeds INT64_MAX (9223372036854775808 is one
// more), keeping what came before. Tabs, LF-only endings and blank lines are accepted. Tokens that
// are not addresses are logged and skipped, though an expired one ("junk") goes silently. Control
// characters are logged as '?'. A 200-character token ends the read with nothing restored, and a
// 60-digit token is logged as its first 48 digits plus "...".
const RestoreCase kRestoreCases[] = {
    {"EmptyFile", "", {}, "", {}},
    {"AllExpired", Line("10.0.0.1", kNow) + Line("10.0.0.2", kNow - 100), {}, "", {}},
    {"ExpiryAtNowIsSkippedOneSecondLaterIsKept",
     Line("10.0.0.1", kNow) + Line("10.0.0.2", kNow + 1),
     {{"10.0.0.2", kNow + 1}},
     Line("10.0.0.2", kNow + 1),
     {}},
    {"DuplicatesStay",
     Line("10.0.0.1", kNow + 5) + Line("10.0.0.1", kNow + 9),
     {{"10.0.0.1", kNow + 5}, {"10.0.0.1", kNow + 9}},
     Line("10.0.0.1", kNow + 5) + Line("10.0.0.1", kNow + 9),
     {}},
    {"ReadingStopsAtAnExpiryThatIsNoNumber",
     Line("10.0.0.1", kNow + 5) + "10.0.0.9 abc\r\n" + Line("10.0.0.3", kNow + 5),
     {{"10.0.0.1", kNow + 5}},
     Line("10.0.0.1", kNow + 5),
     {}},
    {"ReadingStopsAtALoneAddress",
     Line("10.0.0.1", kNow + 5) + "10.0.0.2",
     {{"10.0.0.1", kNow + 5}},
     Line("10.0.0.1", kNow + 5),
     {}},
    {"ReadingStopsAtAnExpiryBeyond64Bits",
     Line("10.0.0.1", kNow + 5) + "10.0.0.2 9223372036854775808\r\n" + Line("10.0.0.3", kNow + 5),
     {{"10.0.0.1", kNow + 5}},
     Line("10.0.0.1", kNow + 5),
     {}},
    {"LfOnlyAndStrayBlanksAreRead",
     "  10.0.0.1\t" + std::to_string(kNow + 5) + "\n\n10.0.0.2 " + std::to_string(kNow + 6),
     {{"10.0.0.1", kNow + 5}, {"10.0.0.2", kNow + 6}},
     Line("10.0.0.1", kNow + 5) + Line("10.0.0.2", kNow + 6),
     {}},
    {"TokensThatAreNoAddressNeverReachACommand",
     Line("any", kNow + 5) + Line("10.0.0.0/8", kNow + 5) + Line("10.0.0.1", kNow + 5) +
         Line("10.0.0.2-10.0.0.9", kNow + 5) + Line("\"x\"", kNow + 5) +
         Line("localsubnet", kNow + 5) + Line("256.1.1.1", kNow + 5) + Line("junk", kNow - 5),
     {{"10.0.0.1", kNow + 5}},
     Line("10.0.0.1", kNow + 5),
     {"any", "10.0.0.0/8", "10.0.0.2-10.0.0.9", "\"x\"", "localsubnet", "256.1.1.1"}},
    {"ControlCharactersInATokenAreNotLogged",
     Line(std::string("a\x1b[2Jb\x7f") + "c", kNow + 5) + Line("10.0.0.1", kNow + 5),
     {{"10.0.0.1", kNow + 5}},
     Line("10.0.0.1", kNow + 5),
     {"a?[2Jb?c"}},
    {"LongTokenStopsTheReadAndIsNeverLogged",
     Line(std::string(200, 'a'), kNow + 5) + Line("10.0.0.1", kNow + 5),
     {},
     "",
     {}},
    {"LongAddressLikeTokenIsCutInTheLog",
     Line(std::string(60, '1'), kNow + 5),
     {},
     "",
     {std::string(48, '1') + "..."}},
};

class RestoreFromFile : public WhitelistTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreFromFile, ReplacesTheListAddsRulesAndRewritesTheFile) {
  const RestoreCase& c = GetParam();
  SetListed({{"10.9.9.9", kNow + 99}});  // dropped without a command
  WriteFile(c.file);
  RestoreWhitelist();
  EXPECT_EQ(c.listed, Listed());
  EXPECT_EQ(c.fileAfter, FileBytes());
  Lines expected;
  for (const std::string& token : c.ignored)
    expected.push_back("Whitelist entry ignored, not an IPv4 address: " + token);
  // Expected rule names: each restored entry adds its two rules. A duplicate restored right after
  // its twin deletes and re-adds the same names, so names are appended only when the last one
  // differs.
  Lines rules;
  for (const Entry& e : c.listed) {
    expected = expected + Adds(e.ip) + ("Whitelist restored: " + e.ip);
    if (rules.empty() || rules.back() != RulesOf(e.ip).back()) rules = rules + RulesOf(e.ip);
  }
  EXPECT_EQ(expected, Sequence(pane.Messages()));
  EXPECT_EQ(rules, RuleNames());
  // Only restored addresses reach a command; the entry that was in memory
  // before goes without one.
  for (const std::string& command : firewall.Journal()) {
    EXPECT_EQ(std::string::npos, command.find("10_9_9_9")) << command;
    size_t at = command.find("remoteip=");
    if (at == std::string::npos) continue;
    std::string address = command.substr(at + 9, command.find(' ', at) - at - 9);
    bool listed = false;
    for (const Entry& e : c.listed) listed = listed || e.ip == address;
    EXPECT_TRUE(listed) << command;
  }
}

// Each case becomes its own test under the Whitelist prefix.
INSTANTIATE_TEST_SUITE_P(Whitelist, RestoreFromFile, ::testing::ValuesIn(kRestoreCases),
                         CaseName());

TEST_F(WhitelistTest, RestoreWithoutAFileChangesNothingAndCreatesNoFile) {
  // With no file, restore keeps the list in memory as it was rather than emptying it.
  SetListed({{"10.0.0.1", kNow + 5}});
  RestoreWhitelist();
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 5}}), Listed());
  EXPECT_FALSE(FileExists(whitelistFilePath));
  EXPECT_TRUE(pane.Messages().empty());
}

TEST_F(WhitelistTest, RevokeAfterRestoringADuplicateRemovesOnlyTheFirst) {
  // Restore keeps both copies. The revoke then removes the earlier one, and the rewrite leaves
  // only kNow + 9.
  WriteFile(Line("10.0.0.1", kNow + 5) + Line("10.0.0.1", kNow + 9));
  RestoreWhitelist();
  RevokeAccess("10.0.0.1");
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 9}}), Listed());
  EXPECT_EQ(Line("10.0.0.1", kNow + 9), FileBytes());
}

TEST_F(WhitelistTest, MissingDirectoryLosesOnlyTheFile) {
  // whitelistFilePath is a fixed-size char array, so it is saved byte for byte and restored at the
  // end. Using EXPECT rather than ASSERT keeps that restore reachable when a check fails.
  char saved[sizeof whitelistFilePath];
  memcpy(saved, whitelistFilePath, sizeof saved);
  std::string gone = files.dir().File("gone") + "/Daderi_whitelist.txt";
  // Points the file into a directory that does not exist, so every read and write of the file
  // fails while the list must still change as usual.
  snprintf(whitelistFilePath, sizeof whitelistFilePath, "%s", gone.c_str());
  GrantAccess("10.0.0.1");
  RestoreWhitelist();
  SweepExpired();
  ClearWhitelist();
  GrantAccess("10.0.0.2");
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.2", kNow + 1800}}), Listed());
  // No step creates the missing directory.
  EXPECT_FALSE(FileExists(files.dir().File("gone")));
  memcpy(whitelistFilePath, saved, sizeof saved);
}

// ---- locking and concurrent rewrites ----

TEST_F(WhitelistTest, NoLineAndNoCommandWhileTheLockIsHeld) {
  // LockWatchingLog marks each logged line with whether the access lock was held when it was
  // written.
  LockWatchingLog log;
  // The file gives the restore one entry to add and one token to refuse, so both kinds of restore
  // line are watched.
  WriteFile(Line("10.0.0.7", kNow + 5) + Line("any", kNow + 5));
  RestoreWhitelist();
  GrantAccess("10.0.0.1");
  GrantAccess("10.0.0.1");
  RevokeAccess("10.0.0.1");
  RevokeAccess("10.0.0.1");
  clock.Advance(10);
  SweepExpired();
  ClearWhitelist();
  std::vector<LockWatchingLog::Line> lines = log.Taken();
  // More than 20 lines shows the sequence really logged, so the loop below is not checking an
  // empty vector.
  EXPECT_GT(lines.size(), 20u);
  for (const auto& line : lines) EXPECT_FALSE(line.lockHeld) << line.windowLine;
}

// Whole "address expiry" CR LF lines, nothing torn.
bool IsWholeSnapshot(const std::string& bytes) {
  // Each line must end in CR LF, hold a non-empty address before its first space, and have at
  // least one digit and only digits after that space. An empty string passes, so callers check for
  // emptiness themselves.
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) return false;
    std::string line = bytes.substr(start, end - start);
    size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == line.size()) return false;
    if (line.find_first_not_of("0123456789", blank + 1) != std::string::npos) return false;
    start = end + 2;
  }
  return true;
}

// Each rewrite takes its snapshot only once it may write, so the rewrite
// that finishes last carries the newest list.
TEST_F(WhitelistTest, RewritesFromTwoThreadsLeaveTheLastList) {
  // Each thread appends 90 entries and erases the front one on every third pass (i % 3 == 2, 30
  // times per thread), then saves outside the lock. 180 appended less 60 erased leaves the 120
  // entries checked below.
  auto writer = [](const std::string& prefix) {
    for (int i = 0; i < 90; ++i) {
      {
        std::lock_guard<std::mutex> hold(AccessLock());
        Whitelist.push_back({prefix + std::to_string(i), kNow + i});
        if (i % 3 == 2) Whitelist.erase(Whitelist.begin());
      }
      // Saving outside the lock lets each thread's rewrites overlap with the other thread's list
      // changes.
      SaveWhitelist();
    }
  };
  std::thread one(writer, "10.1.0.");
  std::thread two(writer, "10.2.0.");
  one.join();
  two.join();
  std::string expected;
  // The file must equal the list as it stands after both threads end, which is what the last
  // rewrite to finish writes.
  for (const Entry& e : Listed()) expected += Line(e.ip, e.expireTime);
  EXPECT_EQ(120u, Listed().size());
  EXPECT_EQ(expected, FileBytes());
}

// What a reader finds in the file; false when it could not open it (Windows
// refuses an open for the moment a rename replaces the file).
bool ReadIfOpened(const std::string& path, std::string* bytes) {
  // Reads in 4096-byte chunks until fread returns 0, replacing whatever an earlier read left in
  // bytes.
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
  fclose(file);
  return true;
}

// The list only grows here, so a reader must never find the file empty or
// cut short while it is rewritten.
TEST_F(WhitelistTest, ReaderNeverSeesATornOrEmptyFile) {
  // Saving one entry first means the file already holds a nonempty snapshot before the reader
  // starts.
  SetListed({{"10.0.0.1", kNow + 1}});
  SaveWhitelist();
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    std::string bytes;
    while (!done) {
      // A failed open is retried and not counted, since it shows nothing of the file's content.
      if (!ReadIfOpened(whitelistFilePath, &bytes)) continue;
      if (bytes.empty() || !IsWholeSnapshot(bytes)) torn++;
      reads++;
    }
  });
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> hold(AccessLock());
      // The list only grows, so every snapshot from here on has at least one line, and an empty
      // read can only come from a write in progress.
      Whitelist.push_back({"10.3.0." + std::to_string(i), kNow + i});
    }
    SaveWhitelist();
  }
  done = true;
  reader.join();
  // A read count above zero proves the reader actually saw the file at least once while the
  // rewrites ran.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(0, torn.load());
}

// A firewall tool that hangs holds up only the thread that started it: the
// list has changed already, the lock is free, and the other thread's
// operations go through meanwhile.
TEST_F(WhitelistTest, HangingToolHoldsUpOnlyItsOwnThread) {
  firewall.Hold("add rule");
  std::thread worker([] { GrantAccess("10.0.0.1"); });
  // Adds(...)[3] is the TCP add command, the one being held, which comes after the three deletes.
  bool arrived = pane.WaitFor(Adds("10.0.0.1")[3]);
  bool held = AccessLockHeld();
  // The revoke and sweep run only while the worker is parked with the lock free. Otherwise they
  // could block on the lock behind the held worker, Release would never come, and the checks after
  // it could not report the failure.
  if (arrived && !held) {
    EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 1800}}), Listed());
    RevokeAccess("10.0.0.9");
    // Nothing is due yet, so this sweep logs nothing and adds no line to the expected log.
    SweepExpired();
  }
  firewall.Release();
  worker.join();
  ASSERT_TRUE(arrived);
  EXPECT_FALSE(held);
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 1800}}), Listed());
  EXPECT_EQ(Line("10.0.0.1", kNow + 1800), FileBytes());
  EXPECT_EQ(RulesOf("10.0.0.1"), RuleNames());
  Lines grant = Adds("10.0.0.1");
  // The grant's first four lines (three deletes and the held TCP add) come before the revoke's
  // lines. The UDP add and the rules line come after the release.
  Lines beforeHold(grant.begin(), grant.begin() + 4), afterHold(grant.begin() + 4, grant.end());
  EXPECT_EQ(beforeHold + Deletes("10.0.0.9") +
                "Close password OK, but IP was not in whitelist: 10.0.0.9" + afterHold +
                "Whitelist added: 10.0.0.1, TTL=1800",
            Sequence(pane.Messages()));
}

// ---- firewall tools that fail ----

enum class ToolTrouble { Fails, FloodsItsOutput, CannotStart };

struct TroubleCase {
  const char* name;
  ToolTrouble trouble;
};

void PrintTo(const TroubleCase& c, std::ostream* out) { *out << c.name; }

class FirewallTrouble : public WhitelistTest, public ::testing::WithParamInterface<TroubleCase> {};

// This part's own lines, without the runner's report of each command.
Lines PartLines(const Lines& messages) {
  Lines lines;
  for (const std::string& m : messages)
    if (m.compare(0, 3, "CMD") != 0 && m.compare(0, 21, "CreateProcess failed,") != 0)
      lines.push_back(m);
  return lines;
}

TEST_P(FirewallTrouble, EverySequenceGoesOnAndNothingIsLost) {
  // Created only in the CannotStart case; the unique_ptr keeps PATH overridden until the test
  // ends.
  std::unique_ptr<ScopedEnvironmentVariable> noPath;
  // There are three kinds of tool trouble: netsh fails, netsh is scripted with large output
  // (100000 and 5000 characters), or PATH points at the test's data directory so the tool cannot
  // be found.
  switch (GetParam().trouble) {
    case ToolTrouble::Fails:
      firewall.FailWhen("netsh");
      break;
    case ToolTrouble::FloodsItsOutput:
      firewall.Script("netsh", 5, std::string(100000, 'x'), std::string(5000, 'y'));
      break;
    case ToolTrouble::CannotStart:
      // Skipped when the tools are not looked up through PATH, since changing PATH could then not
      // stop them.
      if (!FirewallToolsFoundThroughPath())
        GTEST_SKIP() << "the tools come from the system directory";
      noPath.reset(new ScopedEnvironmentVariable("PATH", files.dir().path()));
      break;
  }
  // The sequence covers an add, an add, a refresh and a revoke; the list and file must follow each
  // step however the commands end.
  GrantAccess("10.0.0.1");
  GrantAccess("10.0.0.2");
  GrantAccess("10.0.0.1");
  RevokeAccess("10.0.0.2");
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 1800}}), Listed());
  EXPECT_EQ(Line("10.0.0.1", kNow + 1800), FileBytes());
  clock.Advance(1800);
  SweepExpired();
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ("", FileBytes());
  WriteFile(Line("10.0.0.3", kNow + 5000));
  RestoreWhitelist();
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.3", kNow + 5000}}), Listed());
  EXPECT_EQ(Line("10.0.0.3", kNow + 5000), FileBytes());
  // The part's own lines come out as they would with a working tool, including "Firewall allow
  // rules added" after every add.
  EXPECT_EQ(
      (Lines{"Firewall allow rules added for IP: 10.0.0.1", "Whitelist added: 10.0.0.1, TTL=1800",
             "Firewall allow rules added for IP: 10.0.0.2", "Whitelist added: 10.0.0.2, TTL=1800",
             "Firewall allow rules added for IP: 10.0.0.1",
             "Whitelist refreshed: 10.0.0.1, TTL=1800",
             "Whitelist removed by close password: 10.0.0.2", "Whitelist expired: 10.0.0.1",
             "Firewall allow rules added for IP: 10.0.0.3", "Whitelist restored: 10.0.0.3"}),
      PartLines(pane.Messages()));
  // No troubled command ever created a rule.
  EXPECT_TRUE(RuleNames().empty());
}

const TroubleCase kTroubleCases[] = {
    {"Fails", ToolTrouble::Fails},
    {"FloodsItsOutput", ToolTrouble::FloodsItsOutput},
    {"CannotStart", ToolTrouble::CannotStart},
};

INSTANTIATE_TEST_SUITE_P(Whitelist, FirewallTrouble, ::testing::ValuesIn(kTroubleCases),
                         CaseName());

// A rewrite that fails keeps the old file whole and says so, once for each
// failed rewrite: unnoticed, a revoked address would come back from the old
// file at the next start.
TEST_F(WhitelistTest, FailedRewriteKeepsTheOldFileAndSaysWhy) {
  GrantAccess("10.0.0.1");
  GrantAccess("10.0.0.2");
  const std::string before = FileBytes();
  const std::string blocker = files.dir().File("Daderi_whitelist.new");
  std::filesystem::create_directory(blocker);  // no temporary file can be made
  pane.Clear();

  // Each revoke logs the failed write before its removal line, so the write is tried before the
  // removal is logged. The sweep has nothing due and adds no failure line.
  RevokeAccess("10.0.0.2");
  SweepExpired();  // nothing due: no rewrite
  RevokeAccess("10.0.0.1");
  const std::string failed = "Whitelist file could not be written, error=" +
                             std::to_string(ErrorOpeningADirectoryToWrite()) + ".";
  EXPECT_EQ((Lines{failed, "Whitelist removed by close password: 10.0.0.2", failed,
                   "Whitelist removed by close password: 10.0.0.1"}),
            PartLines(pane.Messages()));
  // The file still holds both earlier entries, although the list is now empty.
  EXPECT_EQ(before, FileBytes());

  std::filesystem::remove(blocker);
  pane.Clear();
  GrantAccess("10.0.0.3");
  EXPECT_EQ(Line("10.0.0.3", kNow + 1800), FileBytes());
  EXPECT_EQ((Lines{"Firewall allow rules added for IP: 10.0.0.3",
                   "Whitelist added: 10.0.0.3, TTL=1800"}),
            PartLines(pane.Messages()));
}

// ---- a thread whose work was given up ----

// Such a thread (a knock worker its stop no longer waited for) leaves the
// list, the file and the firewall to whoever gave it up.
TEST_F(WhitelistTest, GivenUpThreadChangesNoEntryNoFileAndNoRule) {
  GrantAccess("10.0.0.1");
  GrantAccess("10.0.0.2");
  clock.Advance(1800);
  // Both entries are due after the advance, and the file differs from the list, so any sweep,
  // restore or rewrite by the worker would show.
  const Lines rulesBefore = RuleNames();
  std::atomic<bool> givenUp{false};
  WriteFile(Line("10.0.0.4", kNow + 5000));
  firewall.ClearJournal();
  pane.Clear();
  std::thread worker([&] {
    // The tie binds the flag to this thread and GiveUp sets it. Every call below must then return
    // without touching the list, file, rules, journal or log.
    GiveUpTie tie(&givenUp);
    GiveUp(&givenUp);
    GrantAccess("10.0.0.3");
    RevokeAccess("10.0.0.1");
    SweepExpired();
    RestoreWhitelist();
    ClearWhitelist();
    EXPECT_EQ(-1, RunCommand("netsh advfirewall show given-up"));
  });
  worker.join();
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.1", kNow + 1800}, {"10.0.0.2", kNow + 1800}}),
            Listed());
  EXPECT_EQ(Line("10.0.0.4", kNow + 5000), FileBytes());
  EXPECT_EQ(rulesBefore, RuleNames());
  EXPECT_TRUE(firewall.Journal().empty());
  EXPECT_TRUE(pane.Messages().empty());
}

}  // namespace

// ---- each kind of entry: IPv4 address, IPv6 address, IPv6 /64 network ----

class EntryKinds : public WhitelistTest, public ::testing::WithParamInterface<const char*> {};

// Admitted, refreshed, closed, expired, restored and deleted both ways, an
// entry of each kind keeps its one text in the list, the file, the rules'
// names and remote address, and the log.
TEST_P(EntryKinds, GoThroughEveryStepWithTheirOneText) {
  // Expiries follow the clock. The refresh at kNow + 10 gives kNow + 1810, and the grant after the
  // revoke gets kNow + 1810 as well. Setting the clock to exactly that value makes the sweep
  // remove the entry.
  const std::string entry = GetParam();
  GrantAccess(entry.c_str());
  EXPECT_EQ(Line(entry, kNow + 1800), FileBytes());
  EXPECT_EQ(RulesOf(entry), RuleNames());
  // Every rule's remote address is the entry's text unchanged, network suffix included.
  for (const StandinRule& rule : firewall.Rules()) EXPECT_EQ(entry, rule.Field("remoteip"));
  clock.Set(kNow + 10);
  GrantAccess(entry.c_str());
  EXPECT_EQ((std::vector<Entry>{{entry, kNow + 1810}}), Listed());
  EXPECT_TRUE(pane.WaitFor("Whitelist refreshed: " + entry + ", TTL=1800"));
  RevokeAccess(entry.c_str());
  EXPECT_TRUE(RuleNames().empty());
  EXPECT_TRUE(pane.WaitFor("Whitelist removed by close password: " + entry));

  GrantAccess(entry.c_str());
  clock.Set(kNow + 10 + 1800);
  SweepExpired();
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(RuleNames().empty());
  EXPECT_TRUE(pane.WaitFor("Whitelist expired: " + entry));

  WriteFile(Line(entry, kNow + 1900));
  RestoreWhitelist();
  EXPECT_EQ((std::vector<Entry>{{entry, kNow + 1900}}), Listed());
  EXPECT_EQ(RulesOf(entry), RuleNames());
  EXPECT_TRUE(pane.WaitFor("Whitelist restored: " + entry));

  // Deleting by the file's addresses removes the rules the restore added. Restoring again re-adds
  // them, so DeleteAllProductRules has rules to remove; it returns 0 and leaves the table empty.
  DeleteRulesOfFileListedAddresses();
  EXPECT_TRUE(RuleNames().empty());
  RestoreWhitelist();
  EXPECT_EQ(0, DeleteAllProductRules());
  EXPECT_TRUE(RuleNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Whitelist, EntryKinds,
                         ::testing::Values("10.0.0.1", "2001:db8::7", "2001:db8:1:2::/64"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           // Test names come from the parameter's index and match the order of the
                           // three values.
                           return std::string(param.index == 0   ? "IPv4Address"
                                              : param.index == 1 ? "IPv6Address"
                                                                 : "IPv6Network");
                         });

TEST_F(WhitelistTest, RestoreNamesEachRefusedIPv6TokenAndKeepsTheRest) {
  // Of these tokens, only the /64 network is kept. "2001:DB8::7" (uppercase hex), the /48, the
  // zone-suffixed token and the IPv4-mapped token are each refused with the IPv6 message. "any",
  // having no colon, gets the IPv4 message.
  WriteFile(Line("2001:DB8::7", kNow + 5) + Line("2001:db8::/48", kNow + 5) +
            Line("fe80::1%eth0", kNow + 5) + Line("2001:db8:1:2::/64", kNow + 5) +
            Line("::ffff:10.0.0.1", kNow + 5) + Line("any", kNow + 5));
  RestoreWhitelist();
  EXPECT_EQ((std::vector<Entry>{{"2001:db8:1:2::/64", kNow + 5}}), Listed());
  Lines refusals;
  for (const std::string& line : pane.Messages())
    if (line.rfind("Whitelist entry ignored", 0) == 0) refusals.push_back(line);
  const std::string v6 = "Whitelist entry ignored, not an IPv6 address or /64 network: ";
  EXPECT_EQ((Lines{v6 + "2001:DB8::7", v6 + "2001:db8::/48", v6 + "fe80::1%eth0",
                   v6 + "::ffff:10.0.0.1",
                   "Whitelist entry ignored, not an IPv4 address: any"}),
            refusals);
  EXPECT_EQ(Line("2001:db8:1:2::/64", kNow + 5), FileBytes());
}

// ---- admissions by a key and held to a port list ----

namespace {

AdmissionTerms Terms(int32_t ttl, const char* key, const char* ports) {
  // Builds admission terms by parsing the port text with ParsePortList; unparsable text fails the
  // test at the calling case. Empty text gives the empty list, which admits every port.
  AdmissionTerms terms;
  terms.ttl = ttl;
  terms.key = key;
  EXPECT_TRUE(ParsePortList(ports, &terms.ports, nullptr)) << ports;
  return terms;
}

// An entry as the list holds it: its ports in their canonical text.
struct Held {
  // ports is compared as FormatPortList's canonical text, and others holds the entry's fields of
  // unknown names.
  std::string ip;
  TimeValue expireTime;
  std::string key, ports, others;
  bool operator==(const Held& o) const {
    return ip == o.ip && expireTime == o.expireTime && key == o.key && ports == o.ports &&
           others == o.others;
  }
};
void PrintTo(const Held& h, std::ostream* out) {
  *out << h.ip << " " << h.expireTime << " key=" << h.key << " ports=" << h.ports
       << " others=" << h.others;
}

std::vector<Held> HeldEntries() {
  std::vector<Held> held;
  for (const WhitelistEntry& e : WhitelistSnapshot())
    held.push_back({e.ip, e.expireTime, e.key, FormatPortList(e.ports), e.otherFields});
  return held;
}

// "name localport" per allow rule in table order, "-" when it has none.
Lines RulePorts(const std::vector<StandinRule>& rules) {
  Lines described;
  for (const StandinRule& rule : rules) {
    std::string port = rule.Field("localport");
    described.push_back(rule.name + " " + (port.empty() ? "-" : port));
  }
  return described;
}

// The whitelist's own lines ("Whitelist ..." and "Admission ..."), in order.
Lines WhitelistLines(const Lines& messages) {
  Lines lines;
  for (const std::string& m : messages)
    if (m.rfind("Whitelist ", 0) == 0 || m.rfind("Admission ", 0) == 0) lines.push_back(m);
  return lines;
}

struct TermsCase {
  // One grant with terms, together with the file fields, log suffix and rule ports it must
  // produce.
  const char* name;
  int32_t ttl;
  const char* key;
  const char* ports;
  std::string fileFields;  // after the expiry
  std::string logSuffix;   // after "TTL=%d"
  Lines rules;             // RulePorts() afterwards
};

void PrintTo(const TermsCase& c, std::ostream* out) { *out << c.name; }

class GrantOnTerms : public WhitelistTest, public ::testing::WithParamInterface<TermsCase> {};

TEST_P(GrantOnTerms, WritesKeyAndPortsIntoTheFileTheRulesAndTheLog) {
  const TermsCase& c = GetParam();
  AdmissionTerms terms = Terms(c.ttl, c.key, c.ports);
  // The expiry is now plus the terms' TTL. The file holds the key and then the ports after the
  // expiry, and the log adds them after the TTL.
  GrantAccess("10.0.0.1", terms);
  std::vector<WhitelistEntry> listed = WhitelistSnapshot();
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(kNow + c.ttl, listed[0].expireTime);
  EXPECT_EQ(c.key, listed[0].key);
  EXPECT_EQ(terms.ports, listed[0].ports);
  EXPECT_EQ("10.0.0.1 " + std::to_string(kNow + c.ttl) + c.fileFields + "\r\n", FileBytes());
  EXPECT_EQ(Lines{"Whitelist added: 10.0.0.1, TTL=" + std::to_string(c.ttl) + c.logSuffix},
            WhitelistLines(pane.Messages()));
  EXPECT_EQ(c.rules, RulePorts(firewall.Rules()));
}

// Port lists come out canonical whatever their input: names such as SSH match regardless of case,
// spaces are dropped, and entries are sorted TCP before UDP and then by port. So "udp/53,
// SSH,tcp/3389" becomes tcp/22,tcp/3389,udp/53. Each protocol's rule gets its own ports, and a
// protocol with no ports gets no rule, as winrm's TCP-only list shows.
const TermsCase kTermsCases[] = {
    {"PasswordToEveryPortAsAlways",
     1800,
     "",
     "",
     "",
     "",
     {"Daderi_ALLOW_TCP_10_0_0_1 -", "Daderi_ALLOW_UDP_10_0_0_1 -"}},
    {"KeyToEveryPort",
     600,
     "alice",
     "",
     " key=alice",
     " (key alice)",
     {"Daderi_ALLOW_TCP_10_0_0_1 -", "Daderi_ALLOW_UDP_10_0_0_1 -"}},
    {"PasswordHeldToPorts",
     1800,
     "",
     "rdp",
     " ports=tcp/3389,udp/3389",
     " (ports tcp/3389,udp/3389)",
     {"Daderi_ALLOW_TCP_10_0_0_1 3389", "Daderi_ALLOW_UDP_10_0_0_1 3389"}},
    {"KeyHeldToPorts",
     900,
     "bob.ops",
     "udp/53, SSH,tcp/3389",
     " key=bob.ops ports=tcp/22,tcp/3389,udp/53",
     " (key bob.ops, ports tcp/22,tcp/3389,udp/53)",
     {"Daderi_ALLOW_TCP_10_0_0_1 22,3389", "Daderi_ALLOW_UDP_10_0_0_1 53"}},
    {"KeyHeldToTcpAlone",
     900,
     "carol",
     "winrm",
     " key=carol ports=tcp/5985,tcp/5986",
     " (key carol, ports tcp/5985,tcp/5986)",
     {"Daderi_ALLOW_TCP_10_0_0_1 5985,5986"}},
};

INSTANTIATE_TEST_SUITE_P(Whitelist, GrantOnTerms, ::testing::ValuesIn(kTermsCases), CaseName());

// Like Line, but with fields such as " key=alice" between the expiry and CR LF; an empty fields
// string gives a plain line.
std::string Fielded(const std::string& address, TimeValue expireTime, const std::string& fields) {
  return address + " " + std::to_string(expireTime) + fields + "\r\n";
}

// An entry admitted again takes the key and ports of its latest admission;
// its place in the list and fields of other names stay.
TEST_F(WhitelistTest, RefreshTakesTheLatestKeyAndPorts) {
  // The restored entry carries a key, ports and an unknown field, future=1, which refreshes must
  // keep.
  WriteFile(Fielded("10.0.0.1", kNow + 50, " key=alice ports=rdp future=1"));
  RestoreWhitelist();
  GrantAccess("10.0.0.2", Terms(1800, "", ""));
  clock.Advance(100);
  pane.Clear();

  // At kNow + 100 with TTL 60, the expiry becomes kNow + 160. The key and ports are replaced, and
  // future=1 stays and is written after them.
  GrantAccess("10.0.0.1", Terms(60, "bob", "ssh"));
  EXPECT_EQ((std::vector<Held>{{"10.0.0.1", kNow + 160, "bob", "tcp/22", "future=1"},
                               {"10.0.0.2", kNow + 1800, "", "", ""}}),
            HeldEntries());
  EXPECT_EQ(Fielded("10.0.0.1", kNow + 160, " key=bob ports=tcp/22 future=1") +
                Fielded("10.0.0.2", kNow + 1800, ""),
            FileBytes());
  EXPECT_EQ(Lines{"Whitelist refreshed: 10.0.0.1, TTL=60 (key bob, ports tcp/22)"},
            WhitelistLines(pane.Messages()));
  EXPECT_EQ((Lines{"Daderi_ALLOW_TCP_10_0_0_2 -", "Daderi_ALLOW_UDP_10_0_0_2 -",
                   "Daderi_ALLOW_TCP_10_0_0_1 22"}),
            RulePorts(firewall.Rules()));

  pane.Clear();
  // A password grant with empty terms removes the key and ports from the entry (expiry kNow + 100
  // + 1800 = kNow + 1900) and brings back both every-port rules, while future=1 stays.
  GrantAccess("10.0.0.1", Terms(1800, "", ""));
  EXPECT_EQ(Fielded("10.0.0.1", kNow + 1900, " future=1") + Fielded("10.0.0.2", kNow + 1800, ""),
            FileBytes());
  EXPECT_EQ(Lines{"Whitelist refreshed: 10.0.0.1, TTL=1800"}, WhitelistLines(pane.Messages()));
  EXPECT_EQ((Lines{"Daderi_ALLOW_TCP_10_0_0_2 -", "Daderi_ALLOW_UDP_10_0_0_2 -",
                   "Daderi_ALLOW_TCP_10_0_0_1 -", "Daderi_ALLOW_UDP_10_0_0_1 -"}),
            RulePorts(firewall.Rules()));
}

struct FieldRestoreCase {
  const char* name;
  std::string file;
  std::vector<Held> listed;
  std::string fileAfter;
  Lines lines;  // WhitelistLines() of the restore
  Lines rules;  // RulePorts() afterwards
};

void PrintTo(const FieldRestoreCase& c, std::ostream* out) { *out << c.name; }

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// An expiry 500 seconds after now, so restored lines are not due.
const TimeValue kLater = kNow + 500;
const std::string kV6 = "2001:db8:1:2::/64";

// Fields may come in any order and are rewritten with the key first, then the ports in canonical
// text, then unknown fields in their original order. Unknown fields with control characters are
// left out, and an empty key= or ports= counts as absent. A bad port list (port 0, an unknown
// name, a semicolon, an embedded NUL) or a bad key name (uppercase, 33 characters, a slash, a NUL)
// drops the entry with a line, while 32 characters pass. An expired line goes silently whatever
// its fields. The length-taking string constructors keep the embedded NULs.
const FieldRestoreCase kFieldRestoreCases[] = {
    {"KeyAndPortsComeBackWithTheirRules",
     Fielded("10.0.0.1", kLater, " key=alice ports=rdp") +
         Fielded(kV6, kLater, " ports=TCP/22 key=bob") + Fielded("10.0.0.3", kLater, ""),
     {{"10.0.0.1", kLater, "alice", "tcp/3389,udp/3389", ""},
      {kV6, kLater, "bob", "tcp/22", ""},
      {"10.0.0.3", kLater, "", "", ""}},
     Fielded("10.0.0.1", kLater, " key=alice ports=tcp/3389,udp/3389") +
         Fielded(kV6, kLater, " key=bob ports=tcp/22") + Fielded("10.0.0.3", kLater, ""),
     {"Whitelist restored: 10.0.0.1", "Whitelist restored: " + kV6,
      "Whitelist restored: 10.0.0.3"},
     {"Daderi_ALLOW_TCP_10_0_0_1 3389", "Daderi_ALLOW_UDP_10_0_0_1 3389",
      "Daderi_ALLOW_TCP_2001_db8_1_2___64 22", "Daderi_ALLOW_TCP_10_0_0_3 -",
      "Daderi_ALLOW_UDP_10_0_0_3 -"}},
    {"UnknownFieldsAreKeptAsWritten",
     Fielded("10.0.0.1", kLater, " note=x key=k future=1,2 =odd"),
     {{"10.0.0.1", kLater, "k", "", "note=x future=1,2 =odd"}},
     Fielded("10.0.0.1", kLater, " key=k note=x future=1,2 =odd"),
     {"Whitelist restored: 10.0.0.1"},
     {"Daderi_ALLOW_TCP_10_0_0_1 -", "Daderi_ALLOW_UDP_10_0_0_1 -"}},
    {"UnprintableUnknownFieldsAreLeftOut",
     Fielded("10.0.0.1", kLater, " note=\x1b[2J key=k"),
     {{"10.0.0.1", kLater, "k", "", ""}},
     Fielded("10.0.0.1", kLater, " key=k"),
     {"Whitelist restored: 10.0.0.1"},
     {"Daderi_ALLOW_TCP_10_0_0_1 -", "Daderi_ALLOW_UDP_10_0_0_1 -"}},
    {"EmptyKeyAndPortsAreAPasswordAdmissionToEveryPort",
     Fielded("10.0.0.1", kLater, " key= ports="),
     {{"10.0.0.1", kLater, "", "", ""}},
     Fielded("10.0.0.1", kLater, ""),
     {"Whitelist restored: 10.0.0.1"},
     {"Daderi_ALLOW_TCP_10_0_0_1 -", "Daderi_ALLOW_UDP_10_0_0_1 -"}},
    // An entry whose list cannot be read must not come back open to every port.
    {"BadPortListDropsTheEntry",
     Fielded("10.0.0.1", kLater, " ports=tcp/0") + Fielded("10.0.0.2", kLater, " ports=ftp") +
         Fielded(kV6, kLater, " key=k ports=tcp/22;udp/53") +
         Fielded("10.0.0.4", kLater, std::string(" ports=tcp/22\0x", 15)) +
         Fielded("10.0.0.3", kLater, " ports=ssh"),
     {{"10.0.0.3", kLater, "", "tcp/22", ""}},
     Fielded("10.0.0.3", kLater, " ports=tcp/22"),
     {"Whitelist entry ignored, bad port list: 10.0.0.1",
      "Whitelist entry ignored, bad port list: 10.0.0.2",
      "Whitelist entry ignored, bad port list: " + kV6,
      "Whitelist entry ignored, bad port list: 10.0.0.4", "Whitelist restored: 10.0.0.3"},
     {"Daderi_ALLOW_TCP_10_0_0_3 22"}},
    // Cut at the field's bound, this line's list would end in "tcp/2": a
    // port the line does not name.
    {"CutPortListDropsTheEntry",
     Fielded("10.0.0.1", kLater, " ports=tcp/3389,tcp/3389," + Repeated("tcp/22,", 143) + "tcp/22") +
         Fielded("10.0.0.3", kLater, ""),
     {{"10.0.0.3", kLater, "", "", ""}},
     Fielded("10.0.0.3", kLater, ""),
     {"Whitelist entry ignored, bad port list: 10.0.0.1", "Whitelist restored: 10.0.0.3"},
     {"Daderi_ALLOW_TCP_10_0_0_3 -", "Daderi_ALLOW_UDP_10_0_0_3 -"}},
    {"BadKeyNameDropsTheEntry",
     Fielded("10.0.0.1", kLater, " key=Alice") +
         Fielded("10.0.0.2", kLater, " key=" + std::string(33, 'a')) +
         Fielded("10.0.0.4", kLater, " key=a/b ports=rdp") +
         Fielded("10.0.0.5", kLater, std::string(" key=a\0b", 8)) +
         Fielded("10.0.0.3", kLater, " key=" + std::string(32, 'a')),
     {{"10.0.0.3", kLater, std::string(32, 'a'), "", ""}},
     Fielded("10.0.0.3", kLater, " key=" + std::string(32, 'a')),
     {"Whitelist entry ignored, bad key name: 10.0.0.1",
      "Whitelist entry ignored, bad key name: 10.0.0.2",
      "Whitelist entry ignored, bad key name: 10.0.0.4",
      "Whitelist entry ignored, bad key name: 10.0.0.5", "Whitelist restored: 10.0.0.3"},
     {"Daderi_ALLOW_TCP_10_0_0_3 -", "Daderi_ALLOW_UDP_10_0_0_3 -"}},
    {"ExpiredEntryGoesWithoutALineWhateverItsFields",
     Fielded("10.0.0.1", kNow, " key=Bad ports=bad") + Fielded("10.0.0.2", kLater, " key=k"),
     {{"10.0.0.2", kLater, "k", "", ""}},
     Fielded("10.0.0.2", kLater, " key=k"),
     {"Whitelist restored: 10.0.0.2"},
     {"Daderi_ALLOW_TCP_10_0_0_2 -", "Daderi_ALLOW_UDP_10_0_0_2 -"}},
};

class RestoreWithFields : public WhitelistTest,
                          public ::testing::WithParamInterface<FieldRestoreCase> {};

TEST_P(RestoreWithFields, TakesKeyAndPortsBackOrDropsTheEntry) {
  const FieldRestoreCase& c = GetParam();
  WriteFile(c.file);
  RestoreWhitelist();
  EXPECT_EQ(c.listed, HeldEntries());
  EXPECT_EQ(c.fileAfter, FileBytes());
  // Only the whitelist's own lines of the restore are compared, so the command runner's report
  // lines do not matter.
  EXPECT_EQ(c.lines, WhitelistLines(pane.Messages()));
  EXPECT_EQ(c.rules, RulePorts(firewall.Rules()));
}

INSTANTIATE_TEST_SUITE_P(Whitelist, RestoreWithFields, ::testing::ValuesIn(kFieldRestoreCases),
                         CaseName());

// The admissions of a team: alice twice (an address and a network), a key
// whose name begins like hers, bob, and a password.
class KeyRevocationTest : public WhitelistTest {
 protected:
  void AdmitTheTeam() {
    GrantAccess("10.0.0.1", Terms(1800, "alice", "rdp"));
    GrantAccess("10.0.0.2", Terms(1800, "alice.old", ""));
    GrantAccess("10.0.0.3", Terms(1800, "", ""));
    GrantAccess(kV6.c_str(), Terms(1800, "alice", "ssh"));
    GrantAccess("10.0.0.4", Terms(1800, "bob", "udp/53"));
  }
  // This is the rule table once alice's two entries are gone: the every-port rules of alice.old
  // and of the password entry, plus bob's single UDP rule for 53. kOthersFile holds the same three
  // entries' lines.
  const Lines kOthersRules = {"Daderi_ALLOW_TCP_10_0_0_2 -", "Daderi_ALLOW_UDP_10_0_0_2 -",
                              "Daderi_ALLOW_TCP_10_0_0_3 -", "Daderi_ALLOW_UDP_10_0_0_3 -",
                              "Daderi_ALLOW_UDP_10_0_0_4 53"};
  const std::string kOthersFile = Fielded("10.0.0.2", kNow + 1800, " key=alice.old") +
                                  Fielded("10.0.0.3", kNow + 1800, "") +
                                  Fielded("10.0.0.4", kNow + 1800, " key=bob ports=udp/53");
};

TEST_F(KeyRevocationTest, RevokingAKeyRemovesOnlyItsEntriesAndRules) {
  AdmitTheTeam();
  pane.Clear();
  firewall.ClearJournal();
  // The key must match the whole name, so alice.old stays; the count of 2 covers alice's address
  // and her network.
  EXPECT_EQ(2u, RevokeAdmissionsOfKey("alice"));
  EXPECT_EQ((std::vector<Held>{{"10.0.0.2", kNow + 1800, "alice.old", "", ""},
                               {"10.0.0.3", kNow + 1800, "", "", ""},
                               {"10.0.0.4", kNow + 1800, "bob", "udp/53", ""}}),
            HeldEntries());
  EXPECT_EQ(kOthersFile, FileBytes());
  EXPECT_EQ(kOthersRules, RulePorts(firewall.Rules()));
  // Removals follow list order, and each runs its deletes before the line that names the revoked
  // key.
  EXPECT_EQ(Deletes("10.0.0.1") + "Whitelist removed: 10.0.0.1 (key alice revoked)" + Deletes(kV6) +
                ("Whitelist removed: " + kV6 + " (key alice revoked)"),
            Sequence(pane.Messages()));

  // A key with nothing admitted changes nothing, not even the file.
  pane.Clear();
  firewall.ClearJournal();
  WriteFile("left as it was\r\n");
  // Revoking alice again finds nothing, since the first revoke already removed her entries.
  EXPECT_EQ(0u, RevokeAdmissionsOfKey("carol"));
  EXPECT_EQ(0u, RevokeAdmissionsOfKey("alice"));
  EXPECT_EQ(3u, HeldEntries().size());
  EXPECT_EQ("left as it was\r\n", FileBytes());
  EXPECT_TRUE(pane.Messages().empty());
  EXPECT_TRUE(firewall.Journal().empty());
}

// With no knock service running the list in memory is empty; the file and
// the firewall still hold what the last run admitted.
TEST_F(KeyRevocationTest, RevokingFromTheFileRemovesOnlyThatKeysLinesAndRules) {
  AdmitTheTeam();
  // Expired lines are added to the file. alice's is revoked with its deletes, while bob's must be
  // kept as written, x=1 included.
  const std::string expiredOfAlice = Fielded("10.0.0.5", kNow - 10, " key=alice");
  const std::string expiredOfBob = Fielded("10.0.0.6", kNow - 10, " key=bob x=1");
  WriteFile(FileBytes() + expiredOfAlice + expiredOfBob);
  // The empty list stands for no running knock service, so revoking works from the file alone.
  SetListed({});
  pane.Clear();
  firewall.ClearJournal();

  // Three lines carry alice's key: the address, the network and the expired address.
  EXPECT_EQ(3u, RevokeFileListedAdmissionsOfKey("alice"));
  EXPECT_TRUE(HeldEntries().empty());
  // Other keys' lines stay, the expired one included, so revoking from the file does not also
  // sweep.
  EXPECT_EQ(kOthersFile + expiredOfBob, FileBytes());
  EXPECT_EQ(kOthersRules, RulePorts(firewall.Rules()));
  EXPECT_EQ(Deletes("10.0.0.1") + "Whitelist removed: 10.0.0.1 (key alice revoked)" + Deletes(kV6) +
                ("Whitelist removed: " + kV6 + " (key alice revoked)") + Deletes("10.0.0.5") +
                "Whitelist removed: 10.0.0.5 (key alice revoked)",
            Sequence(pane.Messages()));

  pane.Clear();
  firewall.ClearJournal();
  EXPECT_EQ(0u, RevokeFileListedAdmissionsOfKey("carol"));
  EXPECT_EQ(kOthersFile + expiredOfBob, FileBytes());
  EXPECT_TRUE(pane.Messages().empty());
  EXPECT_TRUE(firewall.Journal().empty());
}

// Behind one NAT address two admins knock in turn: the entry is the latest
// one's, so revoking the other key leaves it and its rules alone.
TEST_F(KeyRevocationTest, SharedAddressGoesWithTheKeyOfItsLatestAdmission) {
  GrantAccess("10.0.0.1", Terms(1800, "alice", "rdp"));
  // The second grant refreshes the same entry, replacing alice's key and RDP ports with bob's key
  // and SSH.
  GrantAccess("10.0.0.1", Terms(1800, "bob", "ssh"));
  EXPECT_EQ(0u, RevokeAdmissionsOfKey("alice"));
  EXPECT_EQ((std::vector<Held>{{"10.0.0.1", kNow + 1800, "bob", "tcp/22", ""}}), HeldEntries());
  EXPECT_EQ(Lines{"Daderi_ALLOW_TCP_10_0_0_1 22"}, RulePorts(firewall.Rules()));
  EXPECT_EQ(1u, RevokeAdmissionsOfKey("bob"));
  EXPECT_TRUE(HeldEntries().empty());
  EXPECT_TRUE(firewall.Rules().empty());
  EXPECT_EQ("", FileBytes());
}

// A knock worker its stop gave up on may still notice a disabled key: the
// list, the file and the firewall belong to whoever gave it up.
TEST_F(KeyRevocationTest, GivenUpThreadRevokesNothing) {
  AdmitTheTeam();
  const std::vector<Held> before = HeldEntries();
  const std::string fileBefore = FileBytes();
  const Lines rulesBefore = RulePorts(firewall.Rules());
  firewall.ClearJournal();
  pane.Clear();
  std::atomic<bool> givenUp{false};
  // The value 99 shows whether the worker's call returned at all; the call must return 0.
  size_t revoked = 99;
  std::thread worker([&] {
    GiveUpTie tie(&givenUp);
    GiveUp(&givenUp);
    // Neither the grant nor the revocation may act in a given-up thread.
    GrantAccess("10.0.0.9", Terms(1800, "alice", "rdp"));
    revoked = RevokeAdmissionsOfKey("alice");
  });
  worker.join();
  EXPECT_EQ(0u, revoked);
  EXPECT_EQ(before, HeldEntries());
  EXPECT_EQ(fileBefore, FileBytes());
  EXPECT_EQ(rulesBefore, RulePorts(firewall.Rules()));
  EXPECT_TRUE(firewall.Journal().empty());
  EXPECT_TRUE(pane.Messages().empty());
}

TEST_F(KeyRevocationTest, NoLineAndNoCommandWhileTheLockIsHeld) {
  // Watches key revocation both from the list and from the file, including the grants made by
  // AdmitTheTeam.
  LockWatchingLog log;
  AdmitTheTeam();
  RevokeAdmissionsOfKey("alice");
  SetListed({});
  // With the list emptied, bob's entry is revoked from the file, so the lines of that path are
  // watched too.
  RevokeFileListedAdmissionsOfKey("bob");
  std::vector<LockWatchingLog::Line> lines = log.Taken();
  EXPECT_GT(lines.size(), 20u);
  for (const auto& line : lines) EXPECT_FALSE(line.lockHeld) << line.windowLine;
}

void UseAdmitPorts(const char* text) {
  // Changes only AdmitPorts and commits, leaving every other setting as it was.
  SettingsRecord settings = SnapshotSettings();
  CopyText(settings.AdmitPorts, sizeof settings.AdmitPorts, text);
  CommitSettings(settings);
}

TEST_F(WhitelistTest, DefaultTermsAreTheTtlAndAdmitPortsWithoutAKey) {
  // Each row gives an AdmitPorts text, whether DefaultAdmissionTerms should accept it, and the
  // canonical ports when it does. Blank text means every port, while a trailing comma, port 65536
  // and the unknown name ftp are refused.
  const struct {
    const char* admitPorts;
    bool read;
    const char* ports;  // canonical, when read
  } cases[] = {
      {"", true, ""},
      {"   ", true, ""},
      {" rdp , tcp/22", true, "tcp/22,tcp/3389,udp/3389"},
      {"tcp/22,", false, ""},
      {"tcp/65536", false, ""},
      {"ftp", false, ""},
  };
  SettingsRecord settings = SnapshotSettings();
  settings.TTL = 700;
  CommitSettings(settings);
  for (const auto& c : cases) {
    UseAdmitPorts(c.admitPorts);
    AdmissionTerms terms;
    // A stale key shows that the defaults clear the key rather than leave it in place.
    terms.key = "stale";
    EXPECT_EQ(c.read, DefaultAdmissionTerms(&terms)) << c.admitPorts;
    // When the text is refused, the contents of the terms are not checked.
    if (!c.read) continue;
    EXPECT_EQ(700, terms.ttl) << c.admitPorts;
    EXPECT_EQ("", terms.key) << c.admitPorts;
    EXPECT_EQ(c.ports, FormatPortList(terms.ports)) << c.admitPorts;
  }
}

TEST_F(WhitelistTest, PasswordAdmissionIsHeldToAdmitPorts) {
  // With AdmitPorts set to "ssh", a password grant gets ports=tcp/22 in the file and the log, and
  // only a TCP rule.
  UseAdmitPorts("ssh");
  GrantAccess("10.0.0.1");
  EXPECT_EQ(Fielded("10.0.0.1", kNow + 1800, " ports=tcp/22"), FileBytes());
  EXPECT_EQ(Lines{"Whitelist added: 10.0.0.1, TTL=1800 (ports tcp/22)"},
            WhitelistLines(pane.Messages()));
  EXPECT_EQ(Lines{"Daderi_ALLOW_TCP_10_0_0_1 22"}, RulePorts(firewall.Rules()));
}

// A list that cannot be read must not become every port: nothing is
// admitted, and a refresh leaves the entry and its rules as they were.
TEST_F(WhitelistTest, UnreadableAdmitPortsAdmitsNothing) {
  GrantAccess("10.0.0.2");
  const std::string before = FileBytes();
  const Lines rulesBefore = RulePorts(firewall.Rules());
  // "telnet" makes the whole list unreadable, even though tcp/22 parses.
  UseAdmitPorts("tcp/22,telnet");
  pane.Clear();
  firewall.ClearJournal();
  GrantAccess("10.0.0.1");
  GrantAccess("10.0.0.2");
  // The whole log is compared, not a filtered one, because a refusal runs no command and logs
  // nothing else.
  EXPECT_EQ((Lines{"Admission refused: AdmitPorts is not a port list: 10.0.0.1",
                   "Admission refused: AdmitPorts is not a port list: 10.0.0.2"}),
            pane.Messages());
  EXPECT_EQ((std::vector<Entry>{{"10.0.0.2", kNow + 1800}}), Listed());
  EXPECT_EQ(before, FileBytes());
  EXPECT_EQ(rulesBefore, RulePorts(firewall.Rules()));
  EXPECT_TRUE(firewall.Journal().empty());
}

}  // namespace
