/*
 * Measures per-thread CPU time and peak memory from /proc, and reads a UDP socket's receive queue
 * and drop count from /proc/net/udp and udp6 so that senders can be paced by polling it. The batch
 * senders build one sendmmsg call in which every datagram carries a packet-info control message
 * that sets its own source address. They send over IPv4 loopback, or over IPv6 from a FREEBIND
 * socket once EnterOwnNetworkNamespace has given the process a namespace of its own.
 * PrepareDataFiles points the global data file paths into a new temporary directory and resets the
 * settings. StartBenchService commits settings for a port and starts the service, and
 * RemoveDataFiles deletes the directory.
 */
#include "bench_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "compat.h"
#include "data_files.h"
#include "knock_service.h"
#include "settings.h"
#include "socket_shim.h"

// The kernel thread id, unlike std::thread::id, names the /proc/self/task/<tid> directory that
// ThreadCpuSeconds reads.
long ThreadId() { return syscall(SYS_gettid); }

double ThreadCpuSeconds(long tid) {
  // The first schedstat field is time on a CPU in nanoseconds, so 2500000000 becomes 2.5; if the
  // file cannot be read, ns stays 0 and the result is 0.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  unsigned long long ns = 0;
  in >> ns;
  return ns / 1e9;
}

long PeakMemoryKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

namespace {

// Skips the header row, then matches rows whose local address ends in the wanted ":PPPP". Every
// match overwrites state, so the last matching row wins, and state is left untouched when nothing
// matches.
void ReadQueueFrom(const char* table, const char* wanted, QueueState* state) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string sl, local, remote, st, queues, rest;
    fields >> sl >> local >> remote >> st >> queues;
    if (local.size() < 5 || local.compare(local.size() - 5, 5, wanted) != 0) continue;
    std::vector<std::string> tail;
    while (fields >> rest) tail.push_back(rest);
    // The queues field is "tx:rx" in hex; "00000000:00000300" gives an rxQueue of 768.
    state->rxQueue = strtoul(queues.substr(queues.find(':') + 1).c_str(), nullptr, 16);
    // The drop counter is the row's last column.
    state->drops = tail.empty() ? 0 : strtoull(tail.back().c_str(), nullptr, 10);
    state->found = true;
  }
}

}  // namespace

QueueState ReadQueue(uint16_t port) {
  char wanted[8];
  // Port 8080 gives ":1F90", which is five characters plus the terminator in a buffer of 8.
  // Uppercase hex matches how /proc prints ports.
  snprintf(wanted, sizeof wanted, ":%04X", port);
  QueueState state;
  ReadQueueFrom("/proc/net/udp", wanted, &state);
  ReadQueueFrom("/proc/net/udp6", wanted, &state);
  return state;
}

void KeepQueueBelowHighWater(uint16_t port, std::chrono::steady_clock::time_point deadline) {
  // 96 KiB is 98304 bytes. An unbound port reads as 0 and returns at once, and the loop gives up
  // at the deadline even if the queue is still above the mark.
  const unsigned long kHighWater = 96 * 1024;
  while (ReadQueue(port).rxQueue > kHighWater && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// The kernel tells nobody when a queue has emptied, so its count is polled.
QueueState WaitQueueEmpty(uint16_t port, std::chrono::seconds bound) {
  // When the bound runs out, the state returned may still show bytes queued, so callers must check
  // rxQueue themselves.
  std::chrono::steady_clock::time_point limit = std::chrono::steady_clock::now() + bound;
  QueueState state = ReadQueue(port);
  while (state.rxQueue > 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state = ReadQueue(port);
  }
  return state;
}

namespace {

// One sendmmsg of count (at most kMaxBatch) datagrams of payload to `to`,
// datagram i from the source that sourceOf(i) writes into its packet-info
// control message (level and type); how many were sent.
template <typename PacketInfo, typename SourceOf>
int SendBatch(int fd, const void* to, socklen_t toLength, int level, int type,
              const std::string& payload, int count, SourceOf sourceOf) {
  mmsghdr messages[kMaxBatch];
  iovec vectors[kMaxBatch];
  // Each message needs its own control buffer because each datagram names a different source.
  char control[kMaxBatch][CMSG_SPACE(sizeof(PacketInfo))];
  if (count > kMaxBatch) count = kMaxBatch;
  for (int i = 0; i < count; ++i) {
    // Zeroing clears msg_flags and msg_len, and sendmmsg fills in msg_len.
    memset(&messages[i], 0, sizeof messages[i]);
    vectors[i].iov_base = const_cast<char*>(payload.data());
    vectors[i].iov_len = payload.size();
    msghdr& m = messages[i].msg_hdr;
    m.msg_name = const_cast<void*>(to);
    m.msg_namelen = toLength;
    m.msg_iov = &vectors[i];
    m.msg_iovlen = 1;
    m.msg_control = control[i];
    // Giving the full CMSG_SPACE is what makes CMSG_FIRSTHDR return a header rather than null.
    m.msg_controllen = sizeof control[i];
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = level;
    c->cmsg_type = type;
    c->cmsg_len = CMSG_LEN(sizeof(PacketInfo));
    PacketInfo info;
    memset(&info, 0, sizeof info);
    // Only the source fields are set; a zero interface index leaves the choice of route to the
    // kernel.
    sourceOf(i, &info);
    memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  int done = sendmmsg(fd, messages, static_cast<unsigned>(count), 0);
  // A failed call reports 0 with errno left for the caller; fewer than count means a partial
  // batch.
  return done < 0 ? 0 : done;
}

}  // namespace

int SendFromSources(int fd, uint16_t port, const std::string& payload, uint32_t firstSource,
                    uint32_t sourceCount, long firstIndex, int count) {
  sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(kLoopbackAddress);
  return SendBatch<in_pktinfo>(
      fd, &to, sizeof to, IPPROTO_IP, IP_PKTINFO, payload, count, [&](int i, in_pktinfo* info) {
        info->ipi_spec_dst.s_addr =
            htonl(firstSource + static_cast<uint32_t>((firstIndex + i) % sourceCount));
      });
}

namespace {

bool WriteWholeProcFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t written = write(fd, text.data(), text.size());
  close(fd);
  // A short write counts as failure, because these files take a mapping only in one write.
  return written == static_cast<ssize_t>(text.size());
}

// The user namespace maps the process's own ids, so the files it makes keep
// their owner and the firewall stand-in runs as it would outside.
bool MapOwnIds(uid_t uid, gid_t gid, std::string* why) {
  // The result is ignored. Where the file exists, "deny" must be written to it before an
  // unprivileged process may write gid_map.
  WriteWholeProcFile("/proc/self/setgroups", "deny");  // absent before Linux 3.19
  // Maps each id to itself with a range of 1, for example "1000 1000 1".
  if (!WriteWholeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !WriteWholeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    *why = std::string("mapping the user and group ids: ") + strerror(errno);
    return false;
  }
  return true;
}

bool BringLoopbackUp(std::string* why) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request;
  memset(&request, 0, sizeof request);
  snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
  // The flags are read first so that setting IFF_UP keeps the others; errno then comes from
  // whichever step failed.
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (!up) *why = std::string("bringing the loopback interface up: ") + strerror(errno);
  if (fd >= 0) close(fd);
  return up;
}

}  // namespace

bool EnterOwnNetworkNamespace(std::string* why) {
  // The ids are read before unshare, because inside a new user namespace they read as unmapped
  // until uid_map is written.
  uid_t uid = geteuid();
  gid_t gid = getegid();
  // A plain network namespace is tried first, which needs privilege; otherwise a new user
  // namespace supplies the capability to make one.
  if (unshare(CLONE_NEWNET) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      *why = std::string("unshare: ") + strerror(errno);
      return false;
    }
    if (!MapOwnIds(uid, gid, why)) return false;
  }
  return BringLoopbackUp(why);
}

NetAddress FloodNetworkSender(uint32_t network, uint16_t host) {
  NetAddress address = IPv6AnyAddress();
  // The top four bits of network land in the low nibble of the 0xa0 byte. Network 1000000
  // (0x000F4240) gives a0 0f 42 40, that is 2001:db8:a00f:4240::host.
  const uint8_t head[8] = {0x20, 0x01, 0x0d, 0xb8, static_cast<uint8_t>(0xa0 + (network >> 24)),
                           static_cast<uint8_t>(network >> 16), static_cast<uint8_t>(network >> 8),
                           static_cast<uint8_t>(network)};
  memcpy(address.bytes, head, sizeof head);
  address.bytes[14] = static_cast<uint8_t>(host >> 8);
  address.bytes[15] = static_cast<uint8_t>(host);
  return address;
}

int OpenForeignSourceSocket6() {
  int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  int on = 1;
  // FREEBIND lets a datagram carry a source no interface holds. errno is saved across close so the
  // caller sees the setsockopt failure.
  if (setsockopt(fd, IPPROTO_IPV6, IPV6_FREEBIND, &on, sizeof on) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int SendFromNetworks64(int fd, uint16_t port, const std::string& payload, uint32_t networkCount,
                       long firstIndex, int count) {
  sockaddr_in6 to;
  memset(&to, 0, sizeof to);
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(port);
  to.sin6_addr = in6addr_loopback;
  return SendBatch<in6_pktinfo>(
      fd, &to, sizeof to, IPPROTO_IPV6, IPV6_PKTINFO, payload, count,
      [&](int i, in6_pktinfo* info) {
        // With networkCount 10, index 23 goes to network 3, host 3. Hosts start at 1, so no sender
        // ends in ::0.
        long index = firstIndex + i;
        NetAddress source = FloodNetworkSender(static_cast<uint32_t>(index % networkCount),
                                               static_cast<uint16_t>(1 + index / networkCount));
        memcpy(&info->ipi6_addr, source.bytes, sizeof info->ipi6_addr);
      });
}

uint16_t FreePort() {
  ShimSocket probe = OpenUdpSocket();
  // Binding port 0 makes the kernel pick. The port is released on close, so another socket may
  // take it first.
  BindUdpSocket(probe, kAnyAddress, 0);
  uint16_t port = LocalPort(probe);
  CloseUdpSocket(probe);
  return port;
}

void StartBenchService(uint16_t port, SettingsRecord settings) {
  // settings arrives by value, so the caller's record keeps its own port and passwords.
  settings.Port = port;
  CopyText(settings.Password, sizeof settings.Password, kBenchOpenPassword);
  CopyText(settings.ClosePassword, sizeof settings.ClosePassword, kBenchClosePassword);
  CommitSettings(settings);
  StartKnockService();
}

bool PrepareDataFiles(std::string* dir) {
  char pattern[] = "/tmp/bench-knock-XXXXXX";
  // mkdtemp rewrites the X's in place and creates the directory with mode 0700, so pattern then
  // holds its path.
  if (mkdtemp(pattern) == nullptr) return false;
  *dir = pattern;
  CopyText(iniFilePath, sizeof iniFilePath, (*dir + "/Daderi.ini").c_str());
  CopyText(logFilePath, sizeof logFilePath, (*dir + "/Daderi.log").c_str());
  CopyText(whitelistFilePath, sizeof whitelistFilePath, (*dir + "/Daderi_whitelist.txt").c_str());
  CopyText(replayFilePath, sizeof replayFilePath, (*dir + "/Daderi_replay.txt").c_str());
  CopyText(keysFilePath, sizeof keysFilePath, (*dir + "/Daderi_keys.txt").c_str());
  ResetSettings();
  return true;
}

bool PrepareStandin(const std::string& dir) {
  std::string bin = DADERI_STANDIN_BIN;
  if (access((bin + "/netsh").c_str(), X_OK) != 0) return false;
  const char* path = getenv("PATH");
  setenv("PATH", (bin + ":" + (path ? path : "")).c_str(), 1);
  std::string state = dir + "/standin";
  // The result is ignored, so a directory that already exists is reused.
  mkdir(state.c_str(), 0700);
  setenv("DADERI_STANDIN_DIR", state.c_str(), 1);
  return true;
}

void RemoveDataFiles(const std::string& dir) {
  std::error_code error;
  // The error_code overload reports failures in error, which is then ignored, instead of throwing.
  std::filesystem::remove_all(dir, error);
}
