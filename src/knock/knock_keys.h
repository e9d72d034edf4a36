// The server's side of signed knocks: the keys derived from the current
// passwords and the replay cache with its file, shared by every run of the
// knock worker.
#ifndef DADERI_KNOCK_KNOCK_KEYS_H
#define DADERI_KNOCK_KNOCK_KEYS_H

#include <cstddef>

#include "named_knock.h"
#include "settings.h"
#include "signed_knock.h"

// Puts a settings record in force together with the signed knocks' keys of
// its passwords: each key whose password changed is derived first (the
// worker goes on checking with the previous one meanwhile), then the record
// and the keys are swapped in one step, so the first datagram read after
// this returns is judged by the new passwords, plain or signed. Every path
// that brings passwords into force calls it: the load of the settings,
// Start, Save Config while running and the service's parameter change.
void PutSettingsInForce(const SettingsRecord& next);
// The same for the settings already in force: the keys catch up with a
// record committed without them.
void RefreshKnockKeys();
// Checks a received text that LooksLikeSignedKnock against the last derived
// keys, the clock, KnockWindowSeconds and RequireKnockAddress; an accepted
// knock's nonce is remembered and written to the replay file before this
// returns, and *action tells what it asks for. Never under accessLock.
SignedKnockVerdict CheckReceivedSignedKnock(const char* text, const char* sender,
                                            KnockAction* action);
// The nonces of named knocks, one cache per key, kept in the same file.
KeyReplayCaches& NamedKnockNonces();
// Rewrites the replay file from every cache; after each accepted signed or
// named knock, before it takes effect. Never under accessLock.
void SaveAcceptedNonces();
// Takes in the nonces of the replay file whose time is still within
// KnockWindowSeconds of the clock; at the beginning of every run.
void RestoreReplayCache();
// The number of nonces remembered.
size_t ReplayCacheCount();
// Forgets every remembered nonce (not the file); for tests.
void ClearReplayCache();

#endif
