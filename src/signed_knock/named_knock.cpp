/*
 * Implements the named knock on top of the signed knock's tail reader and formatter. After the
 * "DDK2 " magic, field 1 is the key name and fields 2 to 6 go through ReadKnockTail as in DDK1.
 * CheckNamedKnock finds the key in the ring and checks the MAC under that key's secret, then the
 * key's state. It then hands the window, address and replay checks to CheckKnockAfterSignature,
 * using the cache that KeyReplayCaches keeps for that name. KeyReplayCaches guards its map with
 * its own lock, and each ReplayCache has a lock of its own.
 */
#include "named_knock.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "knock_text.h"

namespace {

const char kMagic[] = "DDK2 ";
const size_t kMagicLength = sizeof kMagic - 1;
const size_t kFieldCount = 7;

// The fields of a text that starts with the magic; false for any other text
// and for a wrong number of fields.
bool SplitNamedKnock(const char* text, KnockField (&fields)[kFieldCount]) {
  // The magic includes its blank, so "DDK20 ..." is refused. The split runs over the whole text,
  // so field 0 is "DDK2" itself.
  return text != nullptr && strncmp(text, kMagic, kMagicLength) == 0 &&
         SplitKnockFields(text, fields, kFieldCount);
}

bool MacMatches(const NamedKnock& knock, const char* text, const TeamKey& key) {
  uint8_t expected[kKnockMacBytes];
  // signedLength runs up to the blank before the MAC, so the name is covered by the MAC along with
  // the rest.
  if (!ComputeKnockMac(key.secret, text, knock.signedLength, expected)) return false;
  return KnockMacsEqual(expected, knock.mac);
}

}  // namespace

ReplayCache& KeyReplayCaches::For(const KeyName& name) {
  std::lock_guard<std::mutex> hold(lock_);
  // operator[] makes an empty cache for a new name. The map lock guards only the lookup, and the
  // caller then uses the cache through the cache's own lock.
  return caches_[name];  // a node of its own: the reference stays good
}

std::vector<std::pair<KeyName, std::vector<ReplayEntry>>> KeyReplayCaches::Entries() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::pair<KeyName, std::vector<ReplayEntry>>> entries;
  // The map lock is held while each cache takes its own lock, always in that order.
  for (const auto& cache : caches_) entries.emplace_back(cache.first, cache.second.Entries());
  return entries;
}

size_t KeyReplayCaches::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  size_t count = 0;
  for (const auto& cache : caches_) count += cache.second.Count();
  return count;
}

void KeyReplayCaches::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& cache : caches_) cache.second.Clear();
}

bool LooksLikeNamedKnock(const char* text) {
  KnockField fields[kFieldCount];
  return SplitNamedKnock(text, fields);
}

bool ParseNamedKnock(const char* text, NamedKnock* knock) {
  KnockField f[kFieldCount];
  // f + 2 hands ReadKnockTail the five fields from the action to the MAC.
  if (!SplitNamedKnock(text, f) || !IsKeyName(f[1].start, f[1].length) ||
      !ReadKnockTail(text, f + 2, knock))
    return false;
  memcpy(knock->name.text, f[1].start, f[1].length);
  knock->name.text[f[1].length] = '\0';
  return true;
}

bool FormatNamedKnock(const char* name, KnockAction action, int64_t time,
                      const uint8_t (&nonce)[kKnockNonceBytes], const char* address,
                      const uint8_t (&secret)[kKnockKeyBytes], char* text, size_t size) {
  // FormatKnockTail checks only time and address, so the name is checked here. On failure the text
  // is emptied just as FormatKnockTail empties it.
  if (name == nullptr || !IsKeyName(name, strlen(name))) {
    if (text != nullptr && size > 0) text[0] = '\0';
    return false;
  }
  // The head has no trailing blank because FormatKnockTail adds one, so the name "ops" gives "DDK2
  // ops open ...".
  std::string head = std::string("DDK2 ") + name;
  return FormatKnockTail(head.c_str(), action, time, nonce, address, secret, text, size);
}

SignedKnockVerdict CheckNamedKnock(const char* text, const char* sender, const KeyRing& ring,
                                   int64_t now, int32_t windowSeconds, KeyReplayCaches& caches,
                                   NamedKnockAdmission* admission, bool requireAddress) {
  NamedKnock knock;
  if (!ParseNamedKnock(text, &knock)) return SignedKnockVerdict::kMalformed;
  const TeamKey* key = ring.Find(knock.name.text);
  if (key == nullptr) return SignedKnockVerdict::kUnknownKey;
  // This is set before the MAC test, so a refusal for a bad signature can still name the key in
  // its log line.
  admission->key = key->name;
  if (!MacMatches(knock, text, *key)) return SignedKnockVerdict::kBadSignature;
  if (key->disabled) return SignedKnockVerdict::kKeyDisabled;
  if (key->ExpiredAt(now)) return SignedKnockVerdict::kKeyExpired;
  // The key's cache is fetched only here, after the MAC and state checks. A valid knock under a
  // disabled or expired key therefore makes no cache.
  SignedKnockVerdict verdict =
      CheckKnockAfterSignature(knock.time, knock.nonce, knock.address, sender, now, windowSeconds,
                               caches.For(key->name), requireAddress);
  if (verdict != SignedKnockVerdict::kAccepted) return verdict;
  // The action, ports and TTL cap are filled only on acceptance; on refusal the caller has only
  // admission->key.
  admission->action = knock.action;
  admission->ports = key->ports;
  admission->ttlCap = key->ttlCap;
  return SignedKnockVerdict::kAccepted;
}

void NamedKnockVerdictText(SignedKnockVerdict verdict, const char* key, char* text, size_t size) {
  if (text == nullptr || size == 0) return;
  const char* name = key != nullptr ? key : "?";
  switch (verdict) {
    case SignedKnockVerdict::kAccepted:
    // These verdicts are written without a key, since no key has been found yet when the text is
    // malformed or the key unknown.
    case SignedKnockVerdict::kMalformed:
    case SignedKnockVerdict::kUnknownKey:
      snprintf(text, size, "%s", SignedKnockVerdictText(verdict));
      return;
    case SignedKnockVerdict::kKeyDisabled:
      snprintf(text, size, "key %s disabled", name);
      return;
    case SignedKnockVerdict::kKeyExpired:
      snprintf(text, size, "key %s expired", name);
      return;
    // Bad signature and the verdicts from the window, address and replay checks get the key's name
    // in front of the signed knock's words, as in "key ops: replayed".
    default:
      snprintf(text, size, "key %s: %s", name, SignedKnockVerdictText(verdict));
      return;
  }
}
