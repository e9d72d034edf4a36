// The one bit mixer behind the program's hash tables, and the hash of a text
// built on it. Senders choose the addresses these tables are keyed by, so
// every input bit must reach every output bit.
#ifndef DADERI_CORE_HASH_MIX_H
#define DADERI_CORE_HASH_MIX_H

#include <cstdint>

// A 64-bit finaliser (xor-shift, multiply, twice over): a bijection, so two
// different inputs never mix to the same value.
inline uint64_t MixBits(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// The text's bytes, eight at a time, mixed into seed, with the length mixed
// in first so that texts differing only in trailing zero bytes differ.
uint64_t HashText(uint64_t seed, const char* text);

#endif
