/*
 * Hashes a text by mixing in whole eight-byte words, then one zero-padded word holding the
 * remaining bytes.
 */
#include "hash_mix.h"

#include <cstring>

uint64_t HashText(uint64_t seed, const char* text) {
  size_t length = strlen(text);
  uint64_t h = seed ^ length;
  for (; length >= 8; length -= 8, text += 8) {
    uint64_t word;
    memcpy(&word, text, 8);
    h = MixBits(h ^ word);
  }
  uint64_t tail = 0;
  memcpy(&tail, text, length);
  return MixBits(h ^ tail);
}
