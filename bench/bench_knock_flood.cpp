// The real knock worker under a flood of wrong knocks from 1 000 000
// distinct senders: once from addresses of 127.0.0.0/8, once from 1 000 000
// distinct IPv6 networks (/64s of 2001:db8::/32, each round through them from
// new hosts within them, as an attacker rotating addresses would send). The
// IPv6 run takes place in a child process that has a network namespace of its
// own, so that its made-up sources never leave it; its peak memory is its own.
// "-4" or "-6" runs one family only.
//
// First the flood as an attacker sends it: one wrong knock from each sender
// in turn, as fast as this machine can send (the kernel drops what the
// worker cannot take), going round again only while the knocks below are
// still under way. During it one more address sends the right knock up to
// three times, one second apart. Reported: whether and how soon that address
// was admitted, the bytes the flood added to the log, and how many datagrams
// the worker handled and the kernel dropped.
//
// Then the table at its bound: one more round through the senders, paced so
// that the kernel drops none, leaves a failure record for every one of them.
// Reported: the peak memory of the process.
//
// Every send loop is bounded in count and time. Linux only.
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bench_support.h"
#include "data_files.h"
#include "failure_limiter.h"
#include "knock_run.h"
#include "seams.h"
#include "knock_service.h"
#include "settings.h"
#include "socket_shim.h"

namespace {

typedef std::chrono::steady_clock Clock;

const std::string kWrongKnock = "wrong knock";

constexpr uint32_t kFloodSources = 1000000;
constexpr uint32_t kFirstFloodSource = 0x7F100000;  // 127.16.0.0 up to 127.31.66.63
constexpr uint32_t kKnocker = 0x7F000002;           // 127.0.0.2, not among them
// The IPv6 flood comes from 2001:db8:a000::/64 up to 2001:db8:a00f:423f::/64;
// the knocker's network is not among them.
const NetAddress kKnocker6 = {
    true, {0x20, 0x01, 0x0d, 0xb8, 0xff, 0xff, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}};
const char kInNamespaceOption[] = "--ipv6-in-own-namespace";
constexpr long kMaxDatagrams = 10000000;
constexpr double kMaxSeconds = 60;
constexpr long kKnockAfter = 250000;  // datagrams of the flood before the first knock
constexpr int kKnockAttempts = 3;

// ---- the family of the senders ----

bool ipv6Senders = false;
char knockerText[kAddressTextSize];  // the right knock's sender, as the log names it
std::string openLine;                // "] OPEN AUTH OK: <sender>\r\n"
std::string addedLine;               // "] Whitelist added: <entry>, TTL="

void ChooseFamily(bool ipv6) {
  ipv6Senders = ipv6;
  NetAddress knocker = ipv6 ? kKnocker6 : IPv4NetAddress(kKnocker);
  char entry[kPrefixTextSize];  // an IPv6 sender is admitted by its /64
  FormatAddress(knocker, knockerText, sizeof knockerText);
  FormatNetwork64(knocker, entry, sizeof entry);
  openLine = std::string("] OPEN AUTH OK: ") + knockerText + "\r\n";
  addedLine = std::string("] Whitelist added: ") + entry + ", TTL=";
}

int OpenSenderSocket() {
  return ipv6Senders ? OpenForeignSourceSocket6() : socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}

int SendFloodBatch(int fd, uint16_t port, long sent) {
  if (ipv6Senders) return SendFromNetworks64(fd, port, kWrongKnock, kFloodSources, sent, kMaxBatch);
  return SendFromSources(fd, port, kWrongKnock, kFirstFloodSource, kFloodSources, sent, kMaxBatch);
}

// ---- what the log tells, seen as each line is delivered ----

std::atomic<long> workerTid{0};
std::atomic<bool> listening{false};
std::atomic<long long> openSeenNs{0};   // openLine
std::atomic<long long> addedSeenNs{0};  // addedLine
std::atomic<int> summaryLines{0};
std::atomic<TimeValue> lastSummarySecond{0};  // the log's clock when the latest came
std::atomic<int> blockLines{0};

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void WatchLogLine(const char* windowLine) {
  if (strstr(windowLine, "] UDP auth server listening on port ")) {
    workerTid = ThreadId();
    listening = true;
  } else if (strstr(windowLine, openLine.c_str())) {
    openSeenNs = NowNs();
  } else if (strstr(windowLine, addedLine.c_str())) {
    addedSeenNs = NowNs();
  } else if (strstr(windowLine, " more failed knocks from ")) {
    lastSummarySecond = CurrentTime();
    summaryLines++;
  } else if (strstr(windowLine, "] Fail blocked: ")) {
    blockLines++;
  }
}

long long LogBytes() {
  long long total = 0;
  for (const char* suffix : {"", ".1", ".2", ".3"}) {
    FILE* f = fopen((std::string(logFilePath) + suffix).c_str(), "rb");
    if (f == nullptr) continue;
    fseek(f, 0, SEEK_END);
    total += ftell(f);
    fclose(f);
  }
  return total;
}

// The worker holds back the failures of one clock second at a time and sums
// them up at its first turn in a later second, within about two seconds. Once
// the queue has been found empty, the few datagrams still in its hands cannot
// fill a second's lines, so the summary written in a later second than that is
// the last one. None comes when nothing was held back: hence the bound.
void WaitLastSummary(TimeValue queueEmptySecond) {
  Clock::time_point limit = Clock::now() + std::chrono::milliseconds(2500);
  while (lastSummarySecond.load() <= queueEmptySecond && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---- the flood and the knocks ----

std::atomic<long> floodSent{0};
std::atomic<bool> knockingOver{false};

void Flood(uint16_t port, Clock::time_point deadline) {
  int fd = OpenSenderSocket();
  if (fd < 0) return;
  long sent = 0;
  while (sent < kMaxDatagrams && Clock::now() < deadline &&
         (sent < static_cast<long>(kFloodSources) || !knockingOver.load())) {
    int done = SendFloodBatch(fd, port, sent);
    if (done <= 0) break;
    sent += done;
    floodSent.store(sent, std::memory_order_relaxed);
  }
  close(fd);
}

// One round through the senders, never more than the queue can hold.
void PacedRound(uint16_t port, Clock::time_point deadline) {
  int fd = OpenSenderSocket();
  if (fd < 0) return;
  for (long sent = 0; sent < static_cast<long>(kFloodSources) && Clock::now() < deadline;) {
    KeepQueueBelowHighWater(port, deadline);
    int done = SendFloodBatch(fd, port, sent);
    if (done <= 0) break;
    sent += done;
  }
  close(fd);
}

struct KnockResult {
  int attempts = 0;
  long long firstSentNs = 0;
};

// The right knock from its own address, again after a second while it has
// not been admitted, three times at most.
KnockResult Knock(uint16_t port, Clock::time_point deadline) {
  KnockResult result;
  while (floodSent.load() < kKnockAfter && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The IPv6 knocker's address is no interface's, as the flood's are not.
  int knocker = OpenSenderSocket();
  NetAddress from = ipv6Senders ? kKnocker6 : IPv4NetAddress(kKnocker);
  NetAddress to = ipv6Senders ? IPv6LoopbackAddress() : IPv4NetAddress(kLoopbackAddress);
  ShimSocket shim = static_cast<ShimSocket>(knocker);
  if (knocker >= 0 && BindUdpSocketTo(shim, ipv6Senders, from, 0)) {
    for (; result.attempts < kKnockAttempts && addedSeenNs.load() == 0; ++result.attempts) {
      long long sentNs = NowNs();
      if (result.attempts == 0) result.firstSentNs = sentNs;
      SendDatagramTo(shim, ipv6Senders, to, port, kBenchOpenPassword,
                     static_cast<int32_t>(strlen(kBenchOpenPassword)));
      while (addedSeenNs.load() == 0 && NowNs() - sentNs < 1000000000LL)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (knocker >= 0) close(knocker);
  knockingOver = true;
  return result;
}

bool StartService(uint16_t port) {
  StartBenchService(port, SnapshotSettings());
  Clock::time_point limit = Clock::now() + std::chrono::seconds(30);
  while ((!listening.load() || !ReadQueue(port).found) && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return listening.load();
}

void ReportKnock(const KnockResult& knock) {
  long long open = openSeenNs.load();
  long long added = addedSeenNs.load();
  if (added == 0) {
    printf("right knock from %s: NOT admitted after %d knock(s)%s\n", knockerText,
           knock.attempts, open != 0 ? " (\"OPEN AUTH OK\" was logged)" : "");
    return;
  }
  printf("right knock from %s: admitted after %d knock(s); %.3f s from the first knock "
         "to \"OPEN AUTH OK\", %.3f s to \"Whitelist added\"\n",
         knockerText, knock.attempts, (open - knock.firstSentNs) / 1e9,
         (added - knock.firstSentNs) / 1e9);
}

// The flood and the table at its bound, for the senders of ChooseFamily.
int RunFlood() {
  std::string dir;
  if (!PrepareDataFiles(&dir)) return 1;
  bool standin = PrepareStandin(dir);
  printf("firewall commands: %s\n", standin ? "the stand-in" : "none found (they fail at once)");
  seams.deliverLogLine = WatchLogLine;
  uint16_t port = FreePort();
  if (!StartService(port)) {
    printf("the service did not start listening\n");
    return 1;
  }

  long long logBefore = LogBytes();
  long peakBefore = PeakMemoryKb();
  unsigned long long dropsBefore = ReadQueue(port).drops;
  double cpuBefore = ThreadCpuSeconds(workerTid);
  Clock::time_point start = Clock::now();
  Clock::time_point deadline = start + std::chrono::microseconds(long(kMaxSeconds * 1e6));
  std::thread flood(Flood, port, deadline);
  KnockResult knock = Knock(port, deadline);
  flood.join();
  WaitQueueEmpty(port, std::chrono::seconds(60));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double workerCpu = ThreadCpuSeconds(workerTid) - cpuBefore;
  long sent = floodSent.load();
  unsigned long long dropped = ReadQueue(port).drops - dropsBefore;
  long handled = sent - static_cast<long>(dropped);
  WaitLastSummary(CurrentTime());

  printf("flood: %ld wrong knocks from %u %s in %.1f s (%.0f/s sent)\n", sent, kFloodSources,
         ipv6Senders ? "IPv6 /64 networks" : "senders", seconds, sent / seconds);
  printf("    handled by the worker %ld, dropped by the kernel %llu (%.1f%%)\n", handled, dropped,
         sent > 0 ? 100.0 * dropped / sent : 0);
  printf("    worker: %.0f/s over the wall clock, %.0f/s over its CPU time\n", handled / seconds,
         workerCpu > 0 ? handled / workerCpu : 0);
  ReportKnock(knock);
  printf("    log: %lld bytes written (%d summary lines, %d block lines)\n", LogBytes() - logBefore,
         summaryLines.load(), blockLines.load());
  printf("    failure records %zu, peak memory %.1f MB (%.1f MB before the flood)\n",
         FailRecordCount(), PeakMemoryKb() / 1024.0, peakBefore / 1024.0);

  PacedRound(port, Clock::now() + std::chrono::seconds(120));
  WaitQueueEmpty(port, std::chrono::seconds(60));
  printf("table at its bound: failure records %zu, peak memory %.1f MB\n", FailRecordCount(),
         PeakMemoryKb() / 1024.0);

  StopKnockService();
  WaitForWorkers(0, 10000);
  RemoveDataFiles(dir);
  return 0;
}

// Runs in a child made for it: only a process with one thread can enter a
// network namespace of its own.
int RunIPv6InOwnNamespace() {
  std::string why;
  if (!EnterOwnNetworkNamespace(&why)) {
    printf("skipped: no network namespace could be made for the IPv6 senders (%s)\n",
           why.c_str());
    return 0;
  }
  int probe = OpenForeignSourceSocket6();
  if (probe < 0) {
    printf("skipped: no IPv6 socket that may send from the flood's addresses (%s)\n",
           strerror(errno));
    return 0;
  }
  close(probe);
  ChooseFamily(true);
  return RunFlood();
}

int RunIPv6Child() {
  char self[] = "/proc/self/exe";
  char option[sizeof kInNamespaceOption];
  memcpy(option, kInNamespaceOption, sizeof option);
  char* argv[] = {self, option, nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0) {
    printf("skipped: the IPv6 run could not be started\n");
    return 0;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string family = argc > 1 ? argv[1] : "";
  if (family == kInNamespaceOption) return RunIPv6InOwnNamespace();
  int status = 0;
  if (family != "-6") {
    printf("== IPv4 senders (127.0.0.0/8)\n");
    fflush(stdout);
    ChooseFamily(false);
    status |= RunFlood();
  }
  if (family != "-4") {
    printf("== IPv6 senders (distinct /64s of 2001:db8::/32, in a network namespace)\n");
    fflush(stdout);
    status |= RunIPv6Child();
  }
  return status;
}
