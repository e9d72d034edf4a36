#include "knock_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.h"
#include "data_files.h"
#include "failure_limiter.h"
#include "knock_sender.h"
#include "knock_service_fixture.h"
#include "knock_keys.h"
#include "knock_service.h"
#include "settings.h"
#include "whitelist.h"
#include "whitelist_seed.h"

namespace {

using KnockWorkerTest = KnockServiceTest;

// Datagrams of every length (empty, up to well past the receive buffer) and
// content, as fast as the senders can go: the worker keeps its failure
// records to one per sender and still sweeps every second.
TEST_F(KnockWorkerTest, FloodOfArbitraryDatagramsLeavesTheSweepsRunning) {
  StartAndWaitListening();
  const int kSenders = 40;
  std::vector<std::unique_ptr<KnockSender>> senders;
  for (int i = 0; i < kSenders; ++i) senders.emplace_back(new KnockSender(LoopbackSource(100 + i)));
  AdmitUntil("10.1.2.3", clock_.Now() + 1);

  std::atomic<bool> stop{false};
  std::promise<void> underWay;
  std::thread flood([&] {
    std::mt19937 random(12345);
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 200000 && !stop && std::chrono::steady_clock::now() < deadline; ++i) {
      size_t length = random() % 1500;
      bytes.resize(length);
      for (char& c : bytes) c = static_cast<char>(random());
      senders[random() % kSenders]->Send(port_, bytes);
      if (i == 2000) underWay.set_value();
    }
  });
  underWay.get_future().wait_for(std::chrono::seconds(20));
  clock_.Advance(1);
  bool expired = log_.WaitFor("Whitelist expired: 10.1.2.3", 10000);
  stop = true;
  flood.join();

  EXPECT_TRUE(expired) << "no sweep during the flood";
  EXPECT_TRUE(IsServiceRunning());
  EXPECT_LE(FailRecordCount(), static_cast<size_t>(kSenders));
  StopKnockService();
  EXPECT_EQ(1, CountLines("Worker stopped."));
}

// Past 100 failed-knock lines in one clock second the worker only counts,
// the block line included; once the second is over the summary comes even
// though no datagram follows. An admission line is never held back: the
// signed knock after the flood shows that the flood has been read. One
// sender, so that it works where every datagram arrives from 127.0.0.1.
TEST_F(KnockWorkerTest, FailedKnockLinesPastAHundredASecondAreSummedUp) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 150);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(300));
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(a.Send(port_, "wrong"));
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  EXPECT_EQ(100, CountLines("AUTH FAIL: " + a.seen()));
  EXPECT_EQ(0, CountLines("Fail blocked: " + a.seen() + ", seconds=300"));

  std::string summary =
      "AUTH FAIL: 50 more failed knocks from 1 senders were not logged one by one. "
      "1 senders were blocked and not logged one by one.";
  EXPECT_EQ(0, CountLines(summary)) << "the second is not over yet";
  clock_.Advance(1);
  ASSERT_TRUE(log_.WaitFor(summary));
  EXPECT_TRUE(LinesInOrder({"AUTH FAIL: " + a.seen(), "OPEN AUTH OK: " + a.seen(), summary}));
  StopKnockService();
  EXPECT_EQ(1, CountLines(summary));
  EXPECT_EQ(100, CountLines("AUTH FAIL: " + a.seen()));
}

// A knock's payload is a secret or a guess at one: neither reaches the log.
TEST_F(KnockWorkerTest, PayloadsNeverReachTheLog) {
  StartAndWaitListening();
  KnockSender a(LoopbackSource(200));
  ASSERT_TRUE(a.Send(port_, "guess-of-the-secret-42"));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: " + a.seen()));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  StopKnockService();

  std::string logFile = files_.LogBytes();
  EXPECT_EQ(std::string::npos, logFile.find("guess-of-the-secret"));
  EXPECT_EQ(std::string::npos, logFile.find(kOpenPassword));
  for (const std::string& line : log_.Messages()) {
    EXPECT_EQ(std::string::npos, line.find("guess-of-the-secret")) << line;
    EXPECT_EQ(std::string::npos, line.find(kOpenPassword)) << line;
  }
}

// A firewall tool that the window started while the worker listened must
// not take the knock socket with it: once the worker has closed the socket,
// the port is free again even though the tool still runs.
TEST_F(KnockWorkerTest, ToolStillRunningDoesNotKeepTheKnockPort) {
  StartAndWaitListening();
  const char kProbe[] = "netsh advfirewall show inheritance-probe";
  firewall_.Script(kProbe, 0);
  firewall_.Hold(kProbe);
  std::thread tool([&] { RunCommand(kProbe); });
  bool held = firewall_.WaitUntilHeld(kProbe);
  StopKnockService();
  ShimSocket again = OpenUdpSocket();
  bool bound = BindUdpSocket(again, kAnyAddress, port_);
  CloseUdpSocket(again);
  firewall_.Release();
  tool.join();

  ASSERT_TRUE(held) << "the tool did not start";
  EXPECT_EQ(1, CountLines("Worker stopped."));
  EXPECT_TRUE(bound) << "the running tool keeps the knock port bound";
}

// ---- signed knocks ----

class SignedKnockWorkerTest : public KnockServiceTest {
 protected:
  std::string Open(int32_t offset = 0, const std::string& address = "0.0.0.0") const {
    return SignedKnockDatagram(kOpenPassword, KnockAction::kOpen, clock_.Now() + offset, address);
  }
  std::string Close(int32_t offset = 0, const std::string& address = "0.0.0.0") const {
    return SignedKnockDatagram(kClosePassword, KnockAction::kClose, clock_.Now() + offset, address);
  }
  static std::string Refused(const KnockSender& a, const std::string& why) {
    return "AUTH FAIL: " + a.seen() + " (signed knock: " + why + ")";
  }
};

// The MAC's last hex digit with the lowest bit of its value flipped.
std::string WithMacBitFlipped(std::string knock) {
  char& last = knock.back();
  int value = last <= '9' ? last - '0' : last - 'a' + 10;
  value ^= 1;
  last = static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
  return knock;
}

TEST_F(SignedKnockWorkerTest, OpensForAnyAddressAndClosesForItsOwn) {
  StartAndWaitListening();
  KnockSender a(LoopbackSource(10));
  ASSERT_TRUE(a.Send(port_, Open()));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  ASSERT_TRUE(a.Send(port_, Close(0, a.seen()) + "\r\n"));
  ASSERT_TRUE(log_.WaitFor("Whitelist removed by close password: " + a.seen()));
  EXPECT_TRUE(LinesInOrder({"OPEN AUTH OK: " + a.seen(), "Whitelist added: " + a.seen() + ", TTL=1800",
                            "CLOSE AUTH OK: " + a.seen(),
                            "Whitelist removed by close password: " + a.seen()}));
  EXPECT_TRUE(WhitelistAddresses().empty());
  EXPECT_EQ(2u, ReplayCacheCount());
}

// With two failures allowed, the replay's count shows as the block that one
// more failure brings.
TEST_F(SignedKnockWorkerTest, TheSameDatagramAgainIsAReplayedFailedKnock) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 2);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(11));
  std::string knock = Open();
  ASSERT_TRUE(a.Send(port_, knock));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  clock_.Advance(5);
  ASSERT_TRUE(a.Send(port_, knock));
  ASSERT_TRUE(a.Send(port_, "wrong"));
  ASSERT_TRUE(log_.WaitFor("Fail blocked: " + a.seen() + ", seconds=300"));
  EXPECT_TRUE(LinesInOrder({Refused(a, "replayed"), "AUTH FAIL: " + a.seen(),
                            "Fail blocked: " + a.seen() + ", seconds=300"}));
  EXPECT_EQ(1, CountLines("OPEN AUTH OK: " + a.seen()));
}

TEST_F(SignedKnockWorkerTest, TimeWindowEdgesOnBothSides) {
  SetSetting(&SettingsRecord::KnockWindowSeconds, 30);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(12));
  ASSERT_TRUE(a.Send(port_, Open(-31)));
  ASSERT_TRUE(a.Send(port_, Open(31)));
  ASSERT_TRUE(a.Send(port_, Open(-30)));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  ASSERT_TRUE(a.Send(port_, Close(30)));
  ASSERT_TRUE(log_.WaitFor("Whitelist removed by close password: " + a.seen()));
  EXPECT_EQ(2, CountLines(Refused(a, "outside the time window")));
  EXPECT_TRUE(LinesInOrder({Refused(a, "outside the time window"),
                            Refused(a, "outside the time window"), "OPEN AUTH OK: " + a.seen(),
                            "CLOSE AUTH OK: " + a.seen()}));
}

// A window the INI file set out of its bounds counts as the default 60.
TEST_F(SignedKnockWorkerTest, WindowOutOfItsBoundsIsTheDefault) {
  SetSetting(&SettingsRecord::KnockWindowSeconds, 1);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(16));
  ASSERT_TRUE(a.Send(port_, Open(-61)));
  ASSERT_TRUE(a.Send(port_, Open(-60)));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  EXPECT_EQ(1, CountLines(Refused(a, "outside the time window")));
}

// Each refusal is a failed knock: the fourth, with four allowed, blocks. A
// text that starts like a signed knock but has seven fields is a plain one.
TEST_F(SignedKnockWorkerTest, BadSignatureAnotherAddressAndMalformedAreFailedKnocks) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 4);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(13));
  ASSERT_TRUE(a.Send(port_, WithMacBitFlipped(Open())));
  ASSERT_TRUE(a.Send(port_, Open(0, "10.9.8.7")));
  ASSERT_TRUE(a.Send(port_, "DDK1 open 1 2 3 4"));
  ASSERT_TRUE(a.Send(port_, Open() + " extra"));
  ASSERT_TRUE(log_.WaitFor("Fail blocked: " + a.seen() + ", seconds=300"));
  EXPECT_TRUE(LinesInOrder({Refused(a, "bad signature"), Refused(a, "for another address"),
                            Refused(a, "malformed"), "AUTH FAIL: " + a.seen(),
                            "Fail blocked: " + a.seen() + ", seconds=300"}));
  EXPECT_TRUE(WhitelistAddresses().empty());
  EXPECT_EQ(0u, ReplayCacheCount());
}

// Wrong knocks spoofed from an address keep it blocked; its own signed knock
// still gets through and ends the block, while a forged one changes nothing.
TEST_F(SignedKnockWorkerTest, BlockedSendersValidSignedKnockOpensAndItsBadOneChangesNothing) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 2);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(14));
  ASSERT_TRUE(a.Send(port_, "wrong"));
  ASSERT_TRUE(a.Send(port_, "wrong"));
  ASSERT_TRUE(log_.WaitFor("Fail blocked: " + a.seen() + ", seconds=300"));
  ASSERT_TRUE(a.Send(port_, WithMacBitFlipped(Open())));
  ASSERT_TRUE(a.Send(port_, Open(0, "10.9.8.7")));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(a.Send(port_, Open()));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  std::vector<std::string> lines = ServiceLines();
  auto blockedAt = std::find(lines.begin(), lines.end(), "Fail blocked: " + a.seen() + ", seconds=300");
  ASSERT_NE(lines.end(), blockedAt);
  EXPECT_EQ("OPEN AUTH OK: " + a.seen(), *(blockedAt + 1)) << "the refused ones left no line";
  EXPECT_EQ(2, CountLines("AUTH FAIL: " + a.seen()));
  EXPECT_FALSE(IsBlocked(a.seen().c_str()));
  EXPECT_EQ(1u, ReplayCacheCount());
}

// The refusals of signed knocks and of plain ones under RequireSignedKnocks
// are failed-knock lines like any other: together at most 100 a second.
TEST_F(SignedKnockWorkerTest, RefusalLinesShareTheCapOfAHundredASecond) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 150);
  SetSetting(&SettingsRecord::RequireSignedKnocks, 1);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(17));
  std::string forged = WithMacBitFlipped(Open());
  for (int i = 0; i < 75; ++i) {
    ASSERT_TRUE(a.Send(port_, forged));
    ASSERT_TRUE(a.Send(port_, kOpenPassword));
  }
  ASSERT_TRUE(a.Send(port_, Open()));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  EXPECT_EQ(50, CountLines(Refused(a, "bad signature")));
  EXPECT_EQ(50, CountLines("AUTH FAIL: " + a.seen() + " (plain knock refused)"));
  clock_.Advance(1);
  EXPECT_TRUE(log_.WaitFor("AUTH FAIL: 50 more failed knocks from 1 senders were not logged one by one. "
                           "1 senders were blocked and not logged one by one."));
}

// After January 2038 the server's clock and the knock's time still agree.
TEST_F(SignedKnockWorkerTest, KnockSignedIn2040IsAccepted) {
  clock_.Set(2208988800);  // 2040-01-01 00:00:00 UTC
  StartAndWaitListening();
  KnockSender a(LoopbackSource(18));
  ASSERT_TRUE(a.Send(port_, Open(-30)));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  ASSERT_TRUE(a.Send(port_, Open(-61)));
  ASSERT_TRUE(log_.WaitFor(Refused(a, "outside the time window")));
}

TEST_F(SignedKnockWorkerTest, RequireSignedKnocksRefusesPlainAndAcceptsSigned) {
  SetSetting(&SettingsRecord::RequireSignedKnocks, 1);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(15));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(a.Send(port_, std::string(512, 'x')));
  ASSERT_TRUE(a.Send(port_, Open()));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  EXPECT_EQ(2, CountLines("AUTH FAIL: " + a.seen() + " (plain knock refused)"));
  EXPECT_EQ(1, CountLines("OPEN AUTH OK: " + a.seen()));
  EXPECT_TRUE(LinesInOrder({"AUTH FAIL: " + a.seen() + " (plain knock refused)",
                            "OPEN AUTH OK: " + a.seen()}));
}

// Someone on the path who sees a knock for 0.0.0.0 could send it first from
// an address of their own; with RequireKnockAddress only a knock naming its
// sender opens.
TEST_F(SignedKnockWorkerTest, RequireKnockAddressRefusesAKnockForAnyAddress) {
  SetSetting(&SettingsRecord::RequireKnockAddress, 1);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(18));
  ASSERT_TRUE(a.Send(port_, Open()));
  ASSERT_TRUE(a.Send(port_, Open(0, a.seen())));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  EXPECT_TRUE(LinesInOrder({"AUTH FAIL: " + a.seen() + " (signed knock: names no address)",
                            "OPEN AUTH OK: " + a.seen()}));
  EXPECT_EQ(1u, ReplayCacheCount());
}

// The nonce of the fourth field of a signed knock, as the replay file holds it.
std::string NonceOf(const std::string& knock) {
  size_t at = 0;
  for (int blank = 0; blank < 3; ++blank) at = knock.find(' ', at) + 1;
  return knock.substr(at, 32);
}

// The nonce goes to the replay file before the admission, and a Start reads
// it back: with the memory emptied as a restart of the program empties it,
// the knock captured before the Stop is a replay after the Start.
TEST_F(SignedKnockWorkerTest, KnockAcceptedBeforeStopIsReplayedAfterStart) {
  StartAndWaitListening();
  KnockSender a(LoopbackSource(19));
  std::string knock = Open();
  ASSERT_TRUE(a.Send(port_, knock));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  EXPECT_EQ(NonceOf(knock) + " " + std::to_string(clock_.Now()) + "\r\n", files_.ReplayBytes());

  StopKnockService();
  ClearReplayCache();
  log_.Clear();
  clock_.Advance(10);
  StartAndWaitListening();
  EXPECT_EQ(1u, ReplayCacheCount());
  ASSERT_TRUE(a.Send(port_, knock));
  ASSERT_TRUE(a.Send(port_, Close()));
  ASSERT_TRUE(log_.WaitFor("CLOSE AUTH OK: " + a.seen()));
  EXPECT_TRUE(LinesInOrder({Refused(a, "replayed"), "CLOSE AUTH OK: " + a.seen()}));
  EXPECT_EQ(0, CountLines("OPEN AUTH OK: " + a.seen()));
}

// At a start the file's entries outside the window are dropped, and lines
// that are not entries are counted in one line and otherwise left out.
TEST_F(SignedKnockWorkerTest, StartDropsOldEntriesAndBadLinesOfTheReplayFile) {
  std::string nonce(32, 'a');
  WriteFileBytes(replayFilePath,
                 nonce + " " + std::to_string(clock_.Now() - 61) + "\r\n" +  //
                     std::string(32, 'b') + " " + std::to_string(clock_.Now() - 60) + "\r\n" +
                     "not a nonce\r\n" + nonce + " -1\r\n");
  StartAndWaitListening();
  EXPECT_EQ(1u, ReplayCacheCount());
  EXPECT_EQ(1, CountLines("Replay file: 2 lines ignored, not a nonce and a time."));
}

}  // namespace
