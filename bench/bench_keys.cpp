// The team's keys with 10 and with 10 000 keys in the ring: the cost of
// finding a key by the name a knock carries (known names, and unknown ones of
// the same length), and of checking a named knock that names a known key but
// carries a wrong MAC, as a flood of forged knocks would, beside the same
// for the password-keyed signed knock.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "named_knock.h"

namespace {

// Names of the usual length ("member-00042.ops"), every one a key of the ring.
std::string MemberName(int64_t i) {
  char name[kMostKeyNameChars + 1];
  snprintf(name, sizeof name, "member-%05lld.ops", static_cast<long long>(i));
  return name;
}

KeyRing RingOf(int64_t count) {
  std::string text;
  for (int64_t i = 0; i < count; ++i)
    text += MemberName(i) + " " + std::string(64, "0123456789abcdef"[i % 16]) + " ports=rdp\n";
  KeyRing ring;
  ReadKeysText(text, &ring, nullptr);
  return ring;
}

void BM_FindKnownKey(benchmark::State& state) {
  KeyRing ring = RingOf(state.range(0));
  std::vector<std::string> names;
  for (int64_t i = 0; i < 1000; ++i) names.push_back(MemberName((i * 7919) % state.range(0)));
  size_t next = 0;
  for (auto _ : state) {
    const std::string& name = names[next];
    next = next + 1 == names.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(ring.Find(name.data(), name.size()));
  }
}
BENCHMARK(BM_FindKnownKey)->Arg(10)->Arg(10000);

void BM_FindUnknownKey(benchmark::State& state) {
  KeyRing ring = RingOf(state.range(0));
  std::vector<std::string> names;
  for (int64_t i = 0; i < 1000; ++i) names.push_back(MemberName(90000 + i));
  size_t next = 0;
  for (auto _ : state) {
    const std::string& name = names[next];
    next = next + 1 == names.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(ring.Find(name.data(), name.size()));
  }
}
BENCHMARK(BM_FindUnknownKey)->Arg(10)->Arg(10000);

void BM_CheckForgedNamedKnock(benchmark::State& state) {
  KeyRing ring = RingOf(state.range(0));
  KeyReplayCaches caches;
  std::string text = "DDK2 " + MemberName(state.range(0) / 2) +
                     " open 1700000000 00112233445566778899aabbccddeeff 0.0.0.0 " +
                     std::string(64, 'e');
  NamedKnockAdmission admission{};
  for (auto _ : state) {
    SignedKnockVerdict verdict = CheckNamedKnock(text.c_str(), "198.51.100.4", ring, 1700000000,
                                                 60, caches, &admission);
    if (verdict != SignedKnockVerdict::kBadSignature) state.SkipWithError("not refused as forged");
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_CheckForgedNamedKnock)->Arg(10)->Arg(10000);

void BM_CheckForgedSignedKnock(benchmark::State& state) {
  KnockKeys keys;
  memset(keys.open, 0x11, sizeof keys.open);
  memset(keys.close, 0x22, sizeof keys.close);
  keys.openReady = keys.closeReady = true;
  ReplayCache cache;
  std::string text = "DDK1 open 1700000000 00112233445566778899aabbccddeeff 0.0.0.0 " +
                     std::string(64, 'e');
  KnockAction action;
  for (auto _ : state) {
    SignedKnockVerdict verdict = CheckSignedKnock(text.c_str(), "198.51.100.4", keys, 1700000000,
                                                  60, cache, &action);
    if (verdict != SignedKnockVerdict::kBadSignature) state.SkipWithError("not refused as forged");
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_CheckForgedSignedKnock);

}  // namespace
