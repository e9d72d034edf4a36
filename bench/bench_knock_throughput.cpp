// Datagrams per second that the real knock worker handles under a flood,
// against a bare receive loop on the same kind of socket in the same run,
// for four floods: (a) wrong knocks from one sender that gets blocked,
// (b) wrong knocks from 100 000 distinct senders of 127.0.0.0/8, (c) right
// knocks from one sender with the firewall stand-in in place of netsh, (d)
// signed knocks with a wrong MAC from one sender that gets blocked, whose
// signed knocks are still checked, MAC and all, (e) the same for named knocks
// that name a team key the server has.
//
// The sender keeps the receiver's queue filled without letting it overflow
// (it reads the queue's size from the kernel), so the receiver is saturated
// and every datagram is handled; the kernel's drop counter tells any that
// were lost. Two rates are printed: over the wall clock, and over the CPU
// time of the receiving thread, which shows its capacity apart from what the
// sender costs on the same cores. Every send loop is bounded in count and
// time. Linux only.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bench_support.h"
#include "failure_limiter.h"
#include "knock_run.h"
#include "seams.h"
#include "knock_service.h"
#include "settings.h"
#include "data_files.h"
#include "named_knock.h"
#include "signed_knock.h"
#include "socket_shim.h"

namespace {

typedef std::chrono::steady_clock Clock;

// ---- the floods ----

struct Flood {
  const char* name;
  std::string payload;
  uint32_t firstSource;   // host order, in 127.0.0.0/8
  uint32_t sourceCount;   // 1: one sender; more: one datagram per source in turn
  long maxDatagrams;
  double maxSeconds;
};

// Sends from the flood's sources in batches, keeping the receiver's queue
// below its high-water mark.
long SendFlood(const Flood& f, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0) return 0;
  long sent = 0;
  Clock::time_point deadline =
      Clock::now() + std::chrono::microseconds(static_cast<long>(f.maxSeconds * 1e6));
  while (sent < f.maxDatagrams && Clock::now() < deadline) {
    KeepQueueBelowHighWater(port, deadline);
    int n = static_cast<int>(std::min<long>(kMaxBatch, f.maxDatagrams - sent));
    int done = SendFromSources(fd, port, f.payload, f.firstSource, f.sourceCount, sent, n);
    if (done <= 0) break;
    sent += done;
  }
  close(fd);
  return sent;
}

struct Measure {
  long sent = 0;
  long handled = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double WallRate() const { return wallSeconds > 0 ? handled / wallSeconds : 0; }
  double CpuRate() const { return cpuSeconds > 0 ? handled / cpuSeconds : 0; }
};

// Floods port, waits (bounded) until the receiver has emptied its queue, and
// counts what it took off the queue.
Measure RunFlood(const Flood& f, uint16_t port, long receiverTid) {
  Measure m;
  QueueState before = ReadQueue(port);
  double cpuBefore = ThreadCpuSeconds(receiverTid);
  Clock::time_point start = Clock::now();
  m.sent = SendFlood(f, port);
  QueueState after = WaitQueueEmpty(port, std::chrono::seconds(120));
  m.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  m.cpuSeconds = ThreadCpuSeconds(receiverTid) - cpuBefore;
  m.handled = m.sent - static_cast<long>(after.drops - before.drops);
  return m;
}

// ---- the bare loop ----

struct BareLoop {
  ShimSocket socket = kInvalidSocket;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::atomic<long> tid{0};
  std::atomic<long> received{0};
  std::thread thread;

  bool Start() {
    socket = OpenUdpSocket();
    if (!BindUdpSocket(socket, kAnyAddress, 0)) return false;
    port = LocalPort(socket);
    thread = std::thread([this] {
      tid = ThreadId();
      char buffer[512];
      uint32_t from;
      while (!stop.load(std::memory_order_relaxed))
        if (ReceiveDatagram(socket, buffer, sizeof buffer, &from) >= 0) ++received;
    });
    while (tid.load() == 0) std::this_thread::yield();
    return true;
  }
  void Stop() {
    stop = true;
    ShimSocket waker = OpenUdpSocket();
    SendDatagram(waker, kLoopbackAddress, port, "x", 1);
    CloseUdpSocket(waker);
    thread.join();
    CloseUdpSocket(socket);
  }
};

// ---- the worker: its thread is found through the clock seam ----

long mainTid = 0;
std::atomic<long> workerTid{0};

// The thread id is asked of the system once per thread: a system call on
// every reading would make the clock, read several times per datagram, cost
// the worker far more than the real one does.
TimeValue ClockNotingWorker() {
  thread_local long tid = ThreadId();
  if (tid != mainTid && workerTid.load(std::memory_order_relaxed) == 0) workerTid = tid;
  return SystemTime();
}

void IgnoreLogLine(const char*) {}

// A well-formed signed knock whose MAC is made with a key the server does not
// have: every copy costs the worker a whole MAC computation.
std::string WronglySignedKnock() {
  uint8_t wrongKey[kKnockKeyBytes];
  memset(wrongKey, 0x5a, sizeof wrongKey);
  uint8_t nonce[kKnockNonceBytes];
  memset(nonce, 0x17, sizeof nonce);
  char text[200];
  if (!FormatSignedKnock(KnockAction::kOpen, SystemTime(), nonce, "0.0.0.0", wrongKey, text,
                         sizeof text))
    return "DDK1 (not made)";
  return text;
}

const char kBenchKeyName[] = "bench";

// The keys file of the run: one key, so a named knock's lookup finds it and
// its MAC is computed.
bool WriteBenchKeys() {
  FILE* file = fopen(keysFilePath, "wb");
  if (file == nullptr) return false;
  fprintf(file, "%s %s\n", kBenchKeyName,
          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  return fclose(file) == 0;
}

// A named knock for the bench key whose MAC is made with another secret.
std::string WronglySignedNamedKnock() {
  uint8_t wrongSecret[kKnockKeyBytes];
  memset(wrongSecret, 0x5a, sizeof wrongSecret);
  uint8_t nonce[kKnockNonceBytes];
  memset(nonce, 0x18, sizeof nonce);
  char text[256];
  if (!FormatNamedKnock(kBenchKeyName, KnockAction::kOpen, SystemTime(), nonce, "0.0.0.0",
                        wrongSecret, text, sizeof text))
    return "DDK2 (not made)";
  return text;
}

void Report(const Flood& f, const Measure& bare, const Measure& worker) {
  printf("(%s) sent %ld/%ld, handled bare %ld worker %ld\n", f.name, bare.sent, worker.sent,
         bare.handled, worker.handled);
  printf("    wall: bare %.0f/s worker %.0f/s ratio %.3f\n", bare.WallRate(), worker.WallRate(),
         bare.WallRate() > 0 ? worker.WallRate() / bare.WallRate() : 0);
  printf("    cpu:  bare %.0f/s worker %.0f/s ratio %.3f\n", bare.CpuRate(), worker.CpuRate(),
         bare.CpuRate() > 0 ? worker.CpuRate() / bare.CpuRate() : 0);
}

}  // namespace

int main() {
  mainTid = ThreadId();
  std::string dir;
  if (!PrepareDataFiles(&dir)) return 1;
  bool standin = PrepareStandin(dir);
  if (!WriteBenchKeys()) return 1;
  seams.now = ClockNotingWorker;
  seams.deliverLogLine = IgnoreLogLine;

  uint16_t port = FreePort();
  SettingsRecord s = SnapshotSettings();
  s.FailBlockSeconds = 86400;
  StartBenchService(port, s);
  // Bounded: a worker that never listens (a taken port) must not hang the run.
  auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (workerTid.load() == 0 || !ReadQueue(port).found) {
    if (std::chrono::steady_clock::now() > ready) {
      fprintf(stderr, "the knock worker did not listen within 30 s\n");
      StopKnockService();
      RemoveDataFiles(dir);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  const Flood floods[] = {
      {"a: wrong knocks, one sender, blocked", "wrong knock", 0x7F000201, 1, 3000000, 3.0},
      {"b: wrong knocks, 100000 senders", "wrong knock", 0x7F010000, 100000, 100000, 20.0},
      {"c: right knocks, one sender, stand-in", kBenchOpenPassword, 0x7F000301, 1, 300, 3.0},
      {"d: signed knocks, bad MAC, one sender, blocked", WronglySignedKnock(), 0x7F000401, 1,
       3000000, 3.0},
      {"e: named knocks of a known key, bad MAC, one sender, blocked", WronglySignedNamedKnock(),
       0x7F000501, 1, 3000000, 3.0},
  };
  for (const Flood& f : floods) {
    if (f.payload == kBenchOpenPassword && !standin) {
      printf("(%s) skipped: the firewall stand-in was not built\n", f.name);
      continue;
    }
    BareLoop bare;
    if (!bare.Start()) return 1;
    Measure bareMeasure = RunFlood(f, bare.port, bare.tid);
    bare.Stop();
    long peakBefore = PeakMemoryKb();
    Measure workerMeasure = RunFlood(f, port, workerTid);
    Report(f, bareMeasure, workerMeasure);
    if (f.sourceCount > 1)
      printf("    failure records %zu, peak memory %ld kB (before the flood %ld kB)\n",
             FailRecordCount(), PeakMemoryKb(), peakBefore);
  }
  StopKnockService();
  WaitForWorkers(0, 10000);
  RemoveDataFiles(dir);
  return 0;
}
