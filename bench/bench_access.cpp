// The failure limiter with 10, 10 000 and 1 000 000 records in its table: the
// cost of one IsBlocked and one RecordFailure, for senders spread over the
// whole table and for a working set of 1000 senders, and the heap bytes that
// each record takes. At a million records also with both families mixed, half
// the senders IPv6 networks named as the knock worker names them ("/64"
// texts, too long to sit inside a std::string). The whitelist sweep with
// nothing due over 10 000 entries.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "failure_limiter.h"
#include "net_address.h"
#include "seams.h"
#include "settings.h"
#include "whitelist.h"
#include "whitelist_store.h"

// Every C++ allocation of this program is counted, so the bytes of the table
// are what the heap really hands out for it (including growth slack); beside
// them the same with the word malloc keeps in front of each block, which
// weighs on many small blocks.
namespace {
std::atomic<size_t> heapBytes{0};
std::atomic<size_t> chunkBytes{0};
}  // namespace

// The replaced pair below is malloc and free underneath; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  void* p = malloc(size ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  heapBytes += malloc_usable_size(p);
  chunkBytes += malloc_usable_size(p) + sizeof(size_t);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  heapBytes -= malloc_usable_size(p);
  chunkBytes -= malloc_usable_size(p) + sizeof(size_t);
  free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

TimeValue benchNow = 1700000000;
TimeValue BenchClock() { return benchNow; }

struct Address {
  char text[kPrefixTextSize];
};

Address MakeAddress(int first, uint32_t n) {
  Address a;
  snprintf(a.text, sizeof a.text, "%d.%u.%u.%u", first, n >> 16 & 255, n >> 8 & 255, n & 255);
  return a;
}

// The /64 of a sender in 2001:db8::/32 whose third and fourth groups are
// those of n, written by FormatNetwork64 as the worker writes it:
// "2001:db8:a00f:4240::/64". No text of this form fits a std::string's own
// 15-character buffer.
Address MakeNetwork64(uint32_t n) {
  NetAddress address = IPv6AnyAddress();
  const uint8_t head[8] = {0x20, 0x01, 0x0d, 0xb8, static_cast<uint8_t>(0xa0 + (n >> 24)),
                           static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(n)};
  memcpy(address.bytes, head, sizeof head);
  address.bytes[15] = 1;
  Address a;
  FormatNetwork64(address, a.text, sizeof a.text);
  return a;
}

struct TableCost {
  double bytesPerRecord = 0;        // operator new, usable sizes
  double chunkBytesPerRecord = 0;   // the same with malloc's header words
};

// The table holds one record for each of `count` senders, every other one an
// IPv6 network when mixed; the returned list names them in an order unrelated
// to the order in which they were added.
std::vector<Address> FillTable(uint32_t count, bool mixed, TableCost* cost) {
  seams.now = BenchClock;
  SettingsRecord settings = SnapshotSettings();
  settings.MaxFailPerMinute = INT32_MAX;  // count failures, never block
  CommitSettings(settings);
  ClearFailTable();
  std::vector<Address> senders;
  senders.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
    senders.push_back(mixed && i % 2 == 1 ? MakeNetwork64(i) : MakeAddress(10, i));
  size_t before = heapBytes;
  size_t chunksBefore = chunkBytes;
  for (const Address& a : senders) RecordFailure(a.text);
  cost->bytesPerRecord = static_cast<double>(heapBytes - before) / count;
  cost->chunkBytesPerRecord = static_cast<double>(chunkBytes - chunksBefore) / count;
  std::shuffle(senders.begin(), senders.end(), std::mt19937(7));
  return senders;
}

// range(0): records in the table; range(1): senders in play (0 = all);
// range(2): 1 when half the senders are IPv6 networks.
template <class Operation>
void RunOverSenders(benchmark::State& state, Operation operation) {
  TableCost cost;
  std::vector<Address> senders =
      FillTable(static_cast<uint32_t>(state.range(0)), state.range(2) != 0, &cost);
  if (state.range(1) > 0 && senders.size() > static_cast<size_t>(state.range(1)))
    senders.resize(static_cast<size_t>(state.range(1)));
  size_t next = 0;
  for (auto _ : state) {
    operation(senders[next].text);
    if (++next == senders.size()) next = 0;
  }
  state.counters["bytes_per_record"] = cost.bytesPerRecord;
  state.counters["chunk_bytes_per_record"] = cost.chunkBytesPerRecord;
  ClearFailTable();
}

void BM_IsBlocked(benchmark::State& state) {
  RunOverSenders(state, [](const char* address) { benchmark::DoNotOptimize(IsBlocked(address)); });
}

void BM_RecordFailure(benchmark::State& state) {
  RunOverSenders(state, [](const char* address) { RecordFailure(address); });
}

// A sender the table has never seen: its record is made, then forgotten again
// (as after a good knock), so the table keeps its size.
void BM_RecordFailureNewSender(benchmark::State& state) {
  TableCost cost;
  FillTable(static_cast<uint32_t>(state.range(0)), false, &cost);
  std::vector<Address> newcomers;
  for (uint32_t i = 0; i < 65536; ++i) newcomers.push_back(MakeAddress(172, i));
  size_t next = 0;
  for (auto _ : state) {
    RecordFailure(newcomers[next].text);
    ForgetFailures(newcomers[next].text);
    next = (next + 1) & 65535;
  }
  ClearFailTable();
}

// What the worker pays each second when nothing is old enough to go.
void BM_PruneFailTableNothingDue(benchmark::State& state) {
  TableCost cost;
  FillTable(static_cast<uint32_t>(state.range(0)), false, &cost);
  for (auto _ : state) PruneFailTable();
  ClearFailTable();
}

// What the worker pays after each turn of its loop while no entry is due.
void BM_SweepExpiredNothingDue(benchmark::State& state) {
  seams.now = BenchClock;
  {
    std::lock_guard<std::mutex> hold(AccessLock());
    Whitelist.clear();
    for (int64_t i = 0; i < state.range(0); ++i)
      Whitelist.push_back({MakeAddress(10, static_cast<uint32_t>(i)).text, benchNow + 1000});
  }
  for (auto _ : state) SweepExpired();
  std::lock_guard<std::mutex> hold(AccessLock());
  Whitelist.clear();
}

const int64_t kSizes[] = {10, 10000, 1000000};

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kSizes) b->Arg(n);
}

// Both families only at the size whose cost per record has a bound.
void SizesAndSenders(benchmark::internal::Benchmark* b) {
  b->ArgNames({"records", "senders", "mixed"});
  for (int64_t senders : {int64_t{0}, int64_t{1000}}) {
    for (int64_t n : kSizes) b->Args({n, senders, 0});
    b->Args({1000000, senders, 1});
  }
}

}  // namespace

BENCHMARK(BM_IsBlocked)->Apply(SizesAndSenders);
BENCHMARK(BM_RecordFailure)->Apply(SizesAndSenders);
BENCHMARK(BM_RecordFailureNewSender)->Apply(Sizes);
BENCHMARK(BM_PruneFailTableNothingDue)->Apply(Sizes);
BENCHMARK(BM_SweepExpiredNothingDue)->Arg(10000);
