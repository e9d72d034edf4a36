#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "compat.h"
#include "knock_client.h"
#include "knock_run.h"
#include "knock_sender.h"
#include "knock_service_fixture.h"
#include "knock_service.h"
#include "settings.h"
#include "whitelist.h"

namespace {

// The expected rule list of an address that has none; comparing with an empty vector prints the
// unexpected rules on failure.
const std::vector<std::string> kNone;

// Global because RecordClientPause is a plain function in knockClientClock and has nowhere else to
// keep state.
std::vector<int32_t> clientPauses;  // the pauses the in-process client asked for

int64_t ClientNow() { return CurrentTime(); }
// Returns at once, so a run with --tries finishes without sleeping; the test reads the requested
// pauses afterwards.
void RecordClientPause(int32_t milliseconds) { clientPauses.push_back(milliseconds); }

class KnockServiceEndToEnd : public KnockServiceTest {
 protected:
  // The in-process client signs with the test clock and pauses without waiting.
  void SetUp() override {
    KnockServiceTest::SetUp();
    savedClientClock_ = knockClientClock;
    knockClientClock = {ClientNow, RecordClientPause};
    // Cleared for each test, so one test's pauses never show in another's expectations.
    clientPauses.clear();
  }
  void TearDown() override {
    // Restored before the base teardown, the reverse of SetUp, so later tests get the client's own
    // clock back.
    knockClientClock = savedClientClock_;
    KnockServiceTest::TearDown();
  }

  // Runs daderi-knock in this process with the password in a file.
  int Knock(const std::string& password, bool close, std::vector<const char*> more = {}) {
    // The directory and file live until this method returns, which is after RunKnockClient has
    // read the password.
    ScopedTempDir dir;
    std::string file = dir.File("password.txt");
    WriteFileBytes(file, password);
    // Kept in a local because argv holds only its c_str pointer.
    std::string port = std::to_string(port_);
    std::vector<const char*> argv{"daderi-knock", "--port", port.c_str(), "--password-file",
                                  file.c_str()};
    if (close) argv.push_back("--close");
    // Extra options come after --close and before the host, which is always last; for example
    // Knock(p, true, {"--tries", "3"}) runs daderi-knock --port N --password-file F --close
    // --tries 3 127.0.0.1.
    argv.insert(argv.end(), more.begin(), more.end());
    argv.push_back("127.0.0.1");
    return RunKnockClient(static_cast<int>(argv.size()), argv.data());
  }

  std::string WhitelistLine(const std::string& address, TimeValue expiry) const {
    return address + " " + std::to_string(expiry) + "\r\n";
  }

  KnockClientClock savedClientClock_;

  std::vector<std::string> ThreeRules(const std::string& address) const {
    std::string suffix = address;
    for (char& ch : suffix)
      if (ch == '.') ch = '_';
    return {"Daderi_ALLOW_TCP_" + suffix, "Daderi_ALLOW_UDP_" + suffix,
            "Daderi_ALLOW_ICMPv4_" + suffix};
  }
};

TEST_F(KnockServiceEndToEnd, ClientOpensAndClosesFromLoopback) {
  StartAndWaitListening();
  // The test clock stands still until Advance, so the expiry written is exactly now + 1800.
  TimeValue now = clock_.Now();

  ASSERT_EQ(0, Knock(std::string(kOpenPassword) + "\r\n", false));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: 127.0.0.1, TTL=1800"));
  EXPECT_TRUE(LinesInOrder({"OPEN AUTH OK: 127.0.0.1", "ICMPv4 allow rule added for IP: 127.0.0.1",
                            "Firewall allow rules added for IP: 127.0.0.1",
                            "Whitelist added: 127.0.0.1, TTL=1800"}));
  EXPECT_EQ(ThreeRules("127.0.0.1"), AllowRulesOf("127.0.0.1"));
  // The length 13 is that of "Daderi_ALLOW_"; every allow rule must be limited to the knocking
  // address.
  for (const StandinRule& rule : firewall_.Rules()) {
    if (rule.name.compare(0, 13, "Daderi_ALLOW_") != 0) continue;
    EXPECT_EQ("127.0.0.1", rule.Field("remoteip"));
  }
  EXPECT_EQ(WhitelistLine("127.0.0.1", now + 1800), files_.WhitelistBytes());

  ASSERT_EQ(0, Knock(kClosePassword, true));
  ASSERT_TRUE(log_.WaitFor("Whitelist removed by close password: 127.0.0.1"));
  EXPECT_TRUE(LinesInOrder({"CLOSE AUTH OK: 127.0.0.1",
                            "Whitelist removed by close password: 127.0.0.1"}));
  EXPECT_EQ(kNone, AllowRulesOf("127.0.0.1"));
  EXPECT_EQ("", files_.WhitelistBytes());
  EXPECT_TRUE(WhitelistAddresses().empty());
}

// Each try is a knock of its own: the second close is not taken for a replay.
TEST_F(KnockServiceEndToEnd, ClientPlainKnockTriesAndAddress) {
  StartAndWaitListening();
  ASSERT_EQ(0, Knock(kOpenPassword, false, {"--plain"}));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: 127.0.0.1, TTL=1800"));
  ASSERT_EQ(0, Knock(kClosePassword, true, {"--tries", "3"}));
  // Every try is handled before the next knock, whatever the machine's speed.
  ASSERT_TRUE(log_.WaitForCount("CLOSE AUTH OK: 127.0.0.1", 3));
  ASSERT_TRUE(log_.WaitFor("Whitelist removed by close password: 127.0.0.1"));
  // Three tries give two pauses of 1000 ms, one between each pair and none after the last.
  EXPECT_EQ((std::vector<int32_t>{1000, 1000}), clientPauses);
  ASSERT_EQ(0, Knock(kOpenPassword, false, {"--address", "10.1.1.1"}));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: 127.0.0.1 (signed knock: for another address)"));
  ASSERT_EQ(0, Knock(kOpenPassword, false, {"--address", "127.0.0.1"}));
  // A count of 2, because the plain open earlier in this test already logged one such line.
  ASSERT_TRUE(log_.WaitForCount("Whitelist added: 127.0.0.1, TTL=1800", 2));
  EXPECT_EQ(3, CountLines("CLOSE AUTH OK: 127.0.0.1"));
  EXPECT_EQ(2, CountLines("OPEN AUTH OK: 127.0.0.1"));
  EXPECT_EQ(1, CountLines("AUTH FAIL: 127.0.0.1 (signed knock: for another address)"));
  EXPECT_EQ(0, CountLines("AUTH FAIL: 127.0.0.1 (signed knock: replayed)"));
}

TEST_F(KnockServiceEndToEnd, CrLfOpensARefreshMovesTheExpiryAndALeadingSpaceFails) {
  StartAndWaitListening();
  KnockSender a(LoopbackSource(1));
  TimeValue start = clock_.Now();

  ASSERT_TRUE(a.Send(port_, std::string(kOpenPassword) + "\r\n"));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  EXPECT_EQ(ThreeRules(a.seen()), AllowRulesOf(a.seen()));

  // The refresh moves the expiry to start + 100 + 1800 and must leave the same three rules, none
  // added twice.
  clock_.Advance(100);
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist refreshed: " + a.seen() + ", TTL=1800"));
  EXPECT_EQ(WhitelistLine(a.seen(), start + 100 + 1800), files_.WhitelistBytes());
  EXPECT_EQ(ThreeRules(a.seen()), AllowRulesOf(a.seen()));
  EXPECT_EQ(2, CountLines("OPEN AUTH OK: " + a.seen()));

  // A trailing CRLF is accepted, but a leading space makes the password wrong.
  ASSERT_TRUE(a.Send(port_, std::string(" ") + kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: " + a.seen()));
  EXPECT_EQ(2, CountLines("OPEN AUTH OK: " + a.seen()));
  EXPECT_EQ(std::vector<std::string>{a.seen()}, WhitelistAddresses());
}

// 1 to 511 bytes are decoded, 512 is a failed knock, an empty datagram and one
// of 513 bytes leave no line and no count. With three failures allowed the
// block comes with the third counted one.
TEST_F(KnockServiceEndToEnd, DatagramLengths) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 3);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(2));
  // Trailing spaces pad the open password to 511 bytes, the largest length that is still decoded.
  std::string padded511 = kOpenPassword + std::string(511 - strlen(kOpenPassword), ' ');
  ASSERT_EQ(511u, padded511.size());

  ASSERT_TRUE(a.Send(port_, padded511));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));

  // Counted failures: the 512 bytes (1), "wrong one" (2), "wrong two" (3); the 513-byte and empty
  // datagrams add nothing, so the block comes with the third.
  ASSERT_TRUE(a.Send(port_, std::string(512, 'x')));
  ASSERT_TRUE(a.Send(port_, kOpenPassword + std::string(513 - strlen(kOpenPassword), ' ')));
  ASSERT_TRUE(a.Send(port_, ""));
  ASSERT_TRUE(a.Send(port_, "wrong one"));
  ASSERT_TRUE(a.Send(port_, "wrong two"));
  ASSERT_TRUE(log_.WaitFor("Fail blocked: " + a.seen() + ", seconds=300"));

  std::vector<std::string> lines = ServiceLines();
  // The last four lines are three failures and the block, so nothing was logged for the 513-byte
  // or empty datagrams.
  std::vector<std::string> tail(lines.end() - 4, lines.end());
  std::string fail = "AUTH FAIL: " + a.seen();
  EXPECT_EQ((std::vector<std::string>{fail, fail, fail, "Fail blocked: " + a.seen() + ", seconds=300"}),
            tail);
  EXPECT_EQ(1, CountLines("OPEN AUTH OK: " + a.seen()));
}

TEST_F(KnockServiceEndToEnd, BlockedSenderChangesNothingUntilTheBlockEnds) {
  if (!LoopbackSourcesAreKept())
    GTEST_SKIP() << "every datagram comes from 127.0.0.1 here, so no second sender can mark "
                    "that the blocked one was handled";
  SetSetting(&SettingsRecord::MaxFailPerMinute, 2);
  SetSetting(&SettingsRecord::FailBlockSeconds, 30);
  StartAndWaitListening();
  KnockSender blocked(LoopbackSource(3));
  KnockSender marker(LoopbackSource(4));

  // Two failures reach MaxFailPerMinute of 2 and block the sender for 30 s.
  ASSERT_TRUE(blocked.Send(port_, "wrong"));
  ASSERT_TRUE(blocked.Send(port_, "wrong"));
  ASSERT_TRUE(log_.WaitFor("Fail blocked: " + blocked.seen() + ", seconds=30"));
  ASSERT_TRUE(blocked.Send(port_, kOpenPassword));
  ASSERT_TRUE(blocked.Send(port_, kClosePassword));
  // The marker's failure, handled after the blocked sender's open and close, shows that both were
  // dropped without a line.
  ASSERT_TRUE(marker.Send(port_, "marker"));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: " + marker.seen()));
  EXPECT_EQ(0, CountLines("OPEN AUTH OK: " + blocked.seen()));
  EXPECT_EQ(0, CountLines("CLOSE AUTH OK: " + blocked.seen()));
  EXPECT_EQ(2, CountLines("AUTH FAIL: " + blocked.seen()));
  EXPECT_EQ(kNone, AllowRulesOf(blocked.seen()));

  // One second before the block ends the sender is still dropped; the marker's second failure
  // blocks the marker and marks that point.
  clock_.Advance(29);
  ASSERT_TRUE(blocked.Send(port_, kOpenPassword));
  ASSERT_TRUE(marker.Send(port_, "marker"));
  ASSERT_TRUE(log_.WaitFor("Fail blocked: " + marker.seen() + ", seconds=30"));
  EXPECT_EQ(0, CountLines("OPEN AUTH OK: " + blocked.seen()));

  // At exactly 30 s the block is over and the same open is admitted.
  clock_.Advance(1);
  ASSERT_TRUE(blocked.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + blocked.seen() + ", TTL=1800"));
  EXPECT_EQ(ThreeRules(blocked.seen()), AllowRulesOf(blocked.seen()));
  // The good knock made the limiter forget the sender: one failure does not block.
  ASSERT_TRUE(blocked.Send(port_, "wrong"));
  ASSERT_TRUE(marker.Send(port_, "x"));  // the marker is blocked, so this is silent
  // This close succeeds, so the single failure before it did not block.
  ASSERT_TRUE(blocked.Send(port_, kClosePassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist removed by close password: " + blocked.seen()));
}

TEST_F(KnockServiceEndToEnd, ExpiredEntryAndItsRulesGoWithinAboutASecond) {
  SetSetting(&SettingsRecord::TTL, 120);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(5));
  KnockSender b(LoopbackSource(6));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=120"));

  clock_.Advance(119);
  if (a.seen() != b.seen()) {
    ASSERT_TRUE(b.Send(port_, kOpenPassword));
    ASSERT_TRUE(log_.WaitFor("Whitelist added: " + b.seen() + ", TTL=120"));
  }
  EXPECT_EQ(0, CountLines("Whitelist expired: " + a.seen()));

  clock_.Advance(1);
  // The sweep runs about once a second, so the wait allows up to 5000 ms.
  ASSERT_TRUE(log_.WaitFor("Whitelist expired: " + a.seen(), 5000));
  // The line comes before the deletes and the file; the stop waits for both.
  StopKnockService();
  EXPECT_EQ(kNone, AllowRulesOf(a.seen()));
  if (a.seen() != b.seen()) {
    EXPECT_EQ(ThreeRules(b.seen()), AllowRulesOf(b.seen()));
    // b was admitted one second before the current time, so its expiry is Now() - 1 + 120.
    EXPECT_EQ(WhitelistLine(b.seen(), clock_.Now() - 1 + 120), files_.WhitelistBytes());
  } else {
    EXPECT_EQ("", files_.WhitelistBytes());
  }
}

// The worker finishes its preparation, opens the port and only then sees the
// stop, within the stop's wait.
TEST_F(KnockServiceEndToEnd, StopDuringThePreparation) {
  const char kFirstBaselineCommand[] = "netsh advfirewall set allprofiles state on";
  // Holding the first baseline command keeps the worker inside its preparation while the stop is
  // asked for.
  firewall_.Hold(kFirstBaselineCommand);
  StartKnockService();
  ASSERT_TRUE(log_.WaitFor(std::string("CMD: ") + kFirstBaselineCommand));
  // The release waits for "Stopping Daderi...", so the stop is certainly requested while the
  // command is still held; StopKnockService blocks this thread meanwhile.
  std::thread releaser([this] {
    log_.WaitFor("Stopping Daderi...");
    firewall_.Release();
  });
  StopKnockService();
  releaser.join();

  EXPECT_FALSE(IsServiceRunning());
  EXPECT_TRUE(LinesInOrder({"Worker starting...", "Stopping Daderi...",
                            "Permanent UDP knock rule enabled: UDP " + std::to_string(port_),
                            ListeningLine(), "Worker stopped.",
                            "Daderi stopped. Existing firewall allow rules are not "
                            "automatically deleted."}));
  // The permanent knock rule stays in place after the stop.
  std::vector<std::string> rules = firewall_.RuleNames();
  EXPECT_NE(rules.end(), std::find(rules.begin(), rules.end(),
                                   "Daderi_KNOCK_UDP_" + std::to_string(port_)));
}

TEST_F(KnockServiceEndToEnd, TenStartStopCyclesWithKnocksInBetween) {
  KnockSender a(LoopbackSource(7));
  // Opens and closes alternate, so each odd cycle's close finds the entry the previous cycle's
  // open made, across a stop and a start.
  for (int cycle = 0; cycle < 10; ++cycle) {
    // Cleared so that LinesInOrder and CountLines see only this cycle's lines.
    log_.Clear();
    StartAndWaitListening();
    bool open = cycle % 2 == 0;
    ASSERT_TRUE(a.Send(port_, open ? kOpenPassword : kClosePassword));
    std::string result = open ? "Whitelist added: " + a.seen() + ", TTL=1800"
                              : "Whitelist removed by close password: " + a.seen();
    ASSERT_TRUE(log_.WaitFor(result)) << "cycle " << cycle;
    StopKnockService();
    EXPECT_FALSE(IsServiceRunning());
    EXPECT_TRUE(LinesInOrder({"Daderi started.", ListeningLine(), result, "Stopping Daderi...",
                              "Worker stopped.",
                              "Daderi stopped. Existing firewall allow rules are not "
                              "automatically deleted."}))
        << "cycle " << cycle;
    // Exactly one such line per cycle shows that each stop ended the worker once.
    EXPECT_EQ(1, CountLines("Worker stopped."));
    if (open) {
      EXPECT_EQ(ThreeRules(a.seen()), AllowRulesOf(a.seen()));
    } else {
      EXPECT_EQ(kNone, AllowRulesOf(a.seen()));
      EXPECT_EQ("", files_.WhitelistBytes());
    }
  }
}

}  // namespace
