// The server's side of signed knocks: the keys derived from the current
// passwords and the replay cache, shared by every run of the knock worker.
#ifndef DADERI_KNOCK_KNOCK_KEYS_H
#define DADERI_KNOCK_KNOCK_KEYS_H

#include <cstddef>

#include "signed_knock.h"

// Derives the key of each password that differs from the one its key was
// last derived from, so that no datagram ever waits for a derivation. Called
// where passwords change: the load of the settings, Save Config and Start.
void RefreshKnockKeys();
// Checks a received text that LooksLikeSignedKnock against the last derived
// keys, the clock and KnockWindowSeconds; an accepted knock's nonce is
// remembered, and *action tells what it asks for.
SignedKnockVerdict CheckReceivedSignedKnock(const char* text, const char* sender,
                                            KnockAction* action);
// The number of nonces remembered.
size_t ReplayCacheCount();
// Forgets every remembered nonce; for tests.
void ClearReplayCache();

#endif
