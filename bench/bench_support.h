// What the knock benchmarks share: the kernel's view of a UDP socket, CPU
// time and peak memory of this process, sending from many loopback sources
// (or from many IPv6 networks inside a network namespace of the process's
// own) without overflowing the receiver, and a knock service set up in a
// temporary directory. Linux only.
#ifndef DADERI_BENCH_BENCH_SUPPORT_H
#define DADERI_BENCH_BENCH_SUPPORT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net_address.h"
#include "settings.h"

// The calling thread's id in the kernel.
long ThreadId();
// Run time on a CPU of one thread of this process, in seconds.
double ThreadCpuSeconds(long tid);
// The most memory this program has held at once since it started (VmHWM), in
// kB. Not getrusage's maxrss: a process started by posix_spawn inherits the
// peak of its parent there.
long PeakMemoryKb();

struct QueueState {
  unsigned long rxQueue = 0;
  unsigned long long drops = 0;
  bool found = false;
};
// The receive queue and drop counter of the UDP socket bound to port, of
// either family (a dual-stack socket is listed among the IPv6 ones).
QueueState ReadQueue(uint16_t port);

// Waits while the receive queue of the UDP socket bound to port is above
// 96 KiB, until deadline: a sender that keeps the queue below this never has
// a datagram dropped, yet leaves the receiver always something to take.
void KeepQueueBelowHighWater(uint16_t port, std::chrono::steady_clock::time_point deadline);
// Waits until the receiver has taken everything off the queue of the UDP
// socket bound to port, at most bound; returns the queue as last read.
QueueState WaitQueueEmpty(uint16_t port, std::chrono::seconds bound);

// Sends count (at most kMaxBatch) datagrams of payload to 127.0.0.1:port
// with sendmmsg, datagram i from the source firstSource + (firstIndex + i) %
// sourceCount (host order, in 127.0.0.0/8) through IP_PKTINFO. fd is a UDP
// socket of the caller. Returns how many were sent.
constexpr int kMaxBatch = 64;
int SendFromSources(int fd, uint16_t port, const std::string& payload, uint32_t firstSource,
                    uint32_t sourceCount, long firstIndex, int count);

// Moves the process into a network namespace of its own, in a user
// namespace of its own where it lacks the right to make one otherwise, with
// its loopback interface up. Only a process with a single thread can do this.
// False, with *why telling the step that failed, when it cannot be done.
bool EnterOwnNetworkNamespace(std::string* why);

// The sender host of IPv6 network number network (below 2^28), a /64 of
// 2001:db8::/32 from 2001:db8:a000::/64 upwards: 2001:db8:a00f:4240::host.
NetAddress FloodNetworkSender(uint32_t network, uint16_t host);
// An IPv6 UDP socket that may send from an address no interface holds
// (IPV6_FREEBIND), or -1 with errno set.
int OpenForeignSourceSocket6();
// Sends count (at most kMaxBatch) datagrams of payload to [::1]:port with
// sendmmsg from fd, a socket of OpenForeignSourceSocket6: datagram i from
// FloodNetworkSender((firstIndex + i) % networkCount, 1 + (firstIndex + i) /
// networkCount), so that each round through the networks comes from new
// hosts within them. Returns how many were sent.
int SendFromNetworks64(int fd, uint16_t port, const std::string& payload, uint32_t networkCount,
                       long firstIndex, int count);

// A UDP port that was free a moment ago, picked by the kernel.
uint16_t FreePort();

// The passwords of the benchmarks' knock service.
constexpr char kBenchOpenPassword[] = "bench-open-password-0123456789";
constexpr char kBenchClosePassword[] = "bench-close-password-0123456789";
// Starts the knock service on port with the passwords above; the other
// settings are those of settings, so that a benchmark can change what it needs.
void StartBenchService(uint16_t port, SettingsRecord settings);

// Points the three data files into a new directory under /tmp and puts the
// default settings in place; false when the directory cannot be made.
bool PrepareDataFiles(std::string* dir);
// Puts the firewall stand-in (when it was built) first on PATH, with its state
// in the data directory; false when it was not built.
bool PrepareStandin(const std::string& dir);
// Removes the data directory and everything in it.
void RemoveDataFiles(const std::string& dir);

#endif
