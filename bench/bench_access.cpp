// The failure limiter with 10, 10 000 and 1 000 000 records in its table: the
// cost of one IsBlocked and one RecordFailure, for senders spread over the
// whole table and for a working set of 1000 senders, and the heap bytes that
// each record takes. The whitelist sweep with nothing due over 10 000 entries.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "failure_limiter.h"
#include "seams.h"
#include "settings.h"
#include "whitelist.h"
#include "whitelist_store.h"

// Every C++ allocation of this program is counted, so the bytes of the table
// are what the heap really hands out for it (including growth slack).
namespace {
std::atomic<size_t> heapBytes{0};
}  // namespace

// The replaced pair below is malloc and free underneath; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  void* p = malloc(size ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  heapBytes += malloc_usable_size(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  heapBytes -= malloc_usable_size(p);
  free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

TimeValue benchNow = 1700000000;
TimeValue BenchClock() { return benchNow; }

struct Address {
  char text[16];
};

Address MakeAddress(int first, uint32_t n) {
  Address a;
  snprintf(a.text, sizeof a.text, "%d.%u.%u.%u", first, n >> 16 & 255, n >> 8 & 255, n & 255);
  return a;
}

// The table holds one record for each of `count` senders; the returned list
// names them in an order unrelated to the order in which they were added.
std::vector<Address> FillTable(uint32_t count, double* bytesPerRecord) {
  seams.now = BenchClock;
  SettingsRecord settings = SnapshotSettings();
  settings.MaxFailPerMinute = INT32_MAX;  // count failures, never block
  CommitSettings(settings);
  ClearFailTable();
  std::vector<Address> senders;
  senders.reserve(count);
  for (uint32_t i = 0; i < count; ++i) senders.push_back(MakeAddress(10, i));
  size_t before = heapBytes;
  for (const Address& a : senders) RecordFailure(a.text);
  *bytesPerRecord = static_cast<double>(heapBytes - before) / count;
  std::shuffle(senders.begin(), senders.end(), std::mt19937(7));
  return senders;
}

// range(0): records in the table; range(1): senders in play (0 = all).
template <class Operation>
void RunOverSenders(benchmark::State& state, Operation operation) {
  double bytesPerRecord = 0;
  std::vector<Address> senders = FillTable(static_cast<uint32_t>(state.range(0)), &bytesPerRecord);
  if (state.range(1) > 0 && senders.size() > static_cast<size_t>(state.range(1)))
    senders.resize(static_cast<size_t>(state.range(1)));
  size_t next = 0;
  for (auto _ : state) {
    operation(senders[next].text);
    if (++next == senders.size()) next = 0;
  }
  state.counters["bytes_per_record"] = bytesPerRecord;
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
  double bytesPerRecord = 0;
  FillTable(static_cast<uint32_t>(state.range(0)), &bytesPerRecord);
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
  double bytesPerRecord = 0;
  FillTable(static_cast<uint32_t>(state.range(0)), &bytesPerRecord);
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

void SizesAndSenders(benchmark::internal::Benchmark* b) {
  b->ArgNames({"records", "senders"});
  for (int64_t senders : {int64_t{0}, int64_t{1000}})
    for (int64_t n : kSizes) b->Args({n, senders});
}

}  // namespace

BENCHMARK(BM_IsBlocked)->Apply(SizesAndSenders);
BENCHMARK(BM_RecordFailure)->Apply(SizesAndSenders);
BENCHMARK(BM_RecordFailureNewSender)->Apply(Sizes);
BENCHMARK(BM_PruneFailTableNothingDue)->Apply(Sizes);
BENCHMARK(BM_SweepExpiredNothingDue)->Arg(10000);
