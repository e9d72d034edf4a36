// The named signed knock: one datagram
//   "DDK2 <name> <open|close> <time> <nonce> <address> <mac>"
// whose MAC, HMAC-SHA256 under the secret of the key it names (the secret
// itself, a random 256-bit value, so no password can be guessed from a
// captured knock), covers everything before the blank that precedes it. The
// name leads the server straight to the one key to check. Its parser, its
// formatter (for the client) and the check of a received one, which reuses
// the signed knock's verdicts and its window, address and replay rules, with
// the nonces remembered per key.
#ifndef DADERI_SIGNED_KNOCK_NAMED_KNOCK_H
#define DADERI_SIGNED_KNOCK_NAMED_KNOCK_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "keys_file.h"
#include "port_list.h"
#include "signed_knock.h"

// The fields of a signed knock, and the name of the key it is signed with.
struct NamedKnock : SignedKnock {
  KeyName name;
};

// What an accepted named knock admits: the key's name, what the knock asks
// for, and the key's ports and TTL cap (0: none).
struct NamedKnockAdmission {
  KeyName key;
  KnockAction action;
  PortList ports;
  int32_t ttlCap;
};

// The replay caches of the keys, one per name, made when a knock under that
// key first passes its signature (so strangers cannot add any). A key removed
// from the file and put back keeps its nonces. Any thread.
class KeyReplayCaches {
 public:
  // The cache of that key, made empty when there is none.
  ReplayCache& For(const KeyName& name);
  // Every key's nonces, for the replay file.
  std::vector<std::pair<KeyName, std::vector<ReplayEntry>>> Entries() const;
  // The nonces held for every key together.
  size_t Count() const;
  // Forgets every key's nonces.
  void Clear();

 private:
  mutable std::mutex lock_;
  std::unordered_map<KeyName, ReplayCache, KeyNameHash> caches_;
};

// True for a text that starts with "DDK2 " and has exactly seven fields (six
// blanks): such a text is a named knock, well formed or not.
bool LooksLikeNamedKnock(const char* text);
// Reads the seven fields; false when any is not well formed (the name as a
// key name, the rest as in the signed knock).
bool ParseNamedKnock(const char* text, NamedKnock* knock);
// Writes the named knock for these fields into text (size bytes), its MAC
// computed under secret; false when a field is out of range, it does not fit
// or the MAC cannot be computed.
bool FormatNamedKnock(const char* name, KnockAction action, int64_t time,
                      const uint8_t (&nonce)[kKnockNonceBytes], const char* address,
                      const uint8_t (&secret)[kKnockKeyBytes], char* text, size_t size);
// Checks a text that LooksLikeNamedKnock, sent from sender, at now: the key
// found by name (kUnknownKey), its MAC (kBadSignature), then the key's state
// (kKeyDisabled, kKeyExpired: told only to a knock signed with the key, so
// the log never blames a key holder for a stranger's datagram), then window,
// address and replay as for the signed knock, against the key's own cache in
// caches. admission->key is set as soon as the key is found, for the log
// line; the rest only on acceptance.
SignedKnockVerdict CheckNamedKnock(const char* text, const char* sender, const KeyRing& ring,
                                   int64_t now, int32_t windowSeconds, KeyReplayCaches& caches,
                                   NamedKnockAdmission* admission, bool requireAddress = false);

// Room for any text NamedKnockVerdictText writes.
constexpr size_t kNamedVerdictTextSize = 96;
// The words of the log line for a refusal, naming the key once it was found:
// "malformed", "unknown key", "key %s disabled", "key %s expired", and the
// signed knock's reasons as "key %s: bad signature" and so on. key may be
// null when the verdict names none.
void NamedKnockVerdictText(SignedKnockVerdict verdict, const char* key, char* text, size_t size);

#endif
