#include "knock_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.h"
#include "failure_limiter.h"
#include "knock_sender.h"
#include "knock_service_fixture.h"
#include "service_control.h"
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

// Past 100 failed-knock lines in one clock second the worker only counts;
// the block line still comes, and once the second is over the summary comes
// even though no datagram follows. One sender, so that it works where every
// datagram arrives from 127.0.0.1.
TEST_F(KnockWorkerTest, FailedKnockLinesPastAHundredASecondAreSummedUp) {
  SettingsRecord s = SnapshotSettings();
  s.MaxFailPerMinute = 150;
  CommitSettings(s);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(300));
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(a.Send(port_, "wrong"));
  ASSERT_TRUE(log_.WaitFor("Fail blocked: " + a.seen() + ", seconds=300"));
  EXPECT_EQ(100, CountLines("AUTH FAIL: " + a.seen()));

  std::string summary = "AUTH FAIL: 50 more failed knocks from 1 senders were not logged one by one.";
  EXPECT_EQ(0, CountLines(summary)) << "the second is not over yet";
  clock_.Advance(1);
  ASSERT_TRUE(log_.WaitFor(summary));
  EXPECT_TRUE(LinesInOrder({"AUTH FAIL: " + a.seen(), "Fail blocked: " + a.seen() + ", seconds=300",
                            summary}));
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

}  // namespace
