// The signed knock: one datagram "DDK1 <action> <time> <nonce> <address>
// <mac>" whose MAC, under a key derived from the Open or Close password,
// covers everything before the blank that precedes it. Its parser, its
// formatter (for the client) and the check of a received one.
#ifndef DADERI_SIGNED_KNOCK_SIGNED_KNOCK_H
#define DADERI_SIGNED_KNOCK_SIGNED_KNOCK_H

#include <cstddef>
#include <cstdint>

#include "knock_crypto.h"
#include "net_address.h"
#include "replay_cache.h"

enum class KnockAction { kOpen, kClose };

struct SignedKnock {
  KnockAction action;
  int64_t time;                      // the sender's Unix seconds; INT64_MAX for any larger value
  uint8_t nonce[kKnockNonceBytes];
  char address[kAddressTextSize];    // as sent; "0.0.0.0" or "::" for the sender's own
  uint8_t mac[kKnockMacBytes];
  size_t signedLength;               // bytes of the text that the MAC covers
};

// The two keys a server checks with; secrets, never logged. A key that is
// not ready matches no MAC.
struct KnockKeys {
  uint8_t open[kKnockKeyBytes];
  uint8_t close[kKnockKeyBytes];
  bool openReady;
  bool closeReady;
};

// The salts of the two key derivations.
extern const char kOpenKeySalt[];   // "DDK1 open"
extern const char kCloseKeySalt[];  // "DDK1 close"

// Why a received signed knock was accepted or refused, in the order checked.
enum class SignedKnockVerdict {
  kAccepted,
  kMalformed,
  kUnknownKey,    // a named knock whose name is no key
  kBadSignature,
  kKeyDisabled,   // a named knock rightly signed with a disabled key
  kKeyExpired,    // ... with a key past its expiry day
  kOutsideWindow,
  kNoAddress,        // for 0.0.0.0 or :: while a named address is required
  kOtherAddress,
  kReplayed,
  kOlderThanCovered,  // a nonce not held, of a time the cache no longer covers
};

// True for a text that starts with "DDK1 " and has exactly six fields (five
// blanks): such a text is a signed knock, well formed or not; any other text
// is a plain knock.
bool LooksLikeSignedKnock(const char* text);
// Reads the six fields of a signed knock; false when any is not well formed.
bool ParseSignedKnock(const char* text, SignedKnock* knock);
// True for the one text of an address (net_address.h), IPv4 or IPv6 but not
// a mapped IPv4 one, which is how every address is written in a signed knock.
bool IsKnockAddress(const char* text);
// Writes the signed knock for these fields into text (size bytes), its MAC
// computed under key; false when a field is out of range, it does not fit or
// the MAC cannot be computed.
bool FormatSignedKnock(KnockAction action, int64_t time, const uint8_t (&nonce)[kKnockNonceBytes],
                       const char* address, const uint8_t (&key)[kKnockKeyBytes], char* text,
                       size_t size);
// The five fields every signed format ends with, "<action> <time> <nonce>
// <address> <mac>", from fields[0] to fields[4] of text into knock; false
// when any is not well formed.
struct KnockField;
bool ReadKnockTail(const char* text, const KnockField* fields, SignedKnock* knock);
// Writes "<head> <action> <time> <nonce> <address>" and its MAC under key:
// the text of every signed format, head naming the format (and the key).
// False, with text emptied, when a field is out of range, it does not fit or
// the MAC cannot be computed.
bool FormatKnockTail(const char* head, KnockAction action, int64_t time,
                     const uint8_t (&nonce)[kKnockNonceBytes], const char* address,
                     const uint8_t (&key)[kKnockKeyBytes], char* text, size_t size);
// Checks a text that LooksLikeSignedKnock, sent from sender (dotted), at now
// with a window of windowSeconds, in the order of the verdicts; an accepted
// knock's nonce goes into cache, and *action tells what it asks for. With
// requireAddress a knock for 0.0.0.0 or :: is refused: anyone who sees it on the
// way can send it first from an address of their own.
SignedKnockVerdict CheckSignedKnock(const char* text, const char* sender, const KnockKeys& keys,
                                    int64_t now, int32_t windowSeconds, ReplayCache& cache,
                                    KnockAction* action, bool requireAddress = false);
// The checks that follow a matching signature, shared by every signed
// format: the knock's time within windowSeconds of now, its address (sender,
// or none unless requireAddress), then its nonce taken into cache.
SignedKnockVerdict CheckKnockAfterSignature(int64_t time, const uint8_t (&nonce)[kKnockNonceBytes],
                                            const char* address, const char* sender, int64_t now,
                                            int32_t windowSeconds, ReplayCache& cache,
                                            bool requireAddress);
// The words of the log line for a refusal ("malformed", "bad signature", ...).
const char* SignedKnockVerdictText(SignedKnockVerdict verdict);

#endif
