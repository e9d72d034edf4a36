// The team's keys in force in the knock service: "Daderi_keys.txt" read at
// the start of each run and again within a second or two of every change
// (no restart), and the check of a received named knock against them. A key
// that the file now marks disabled (as --revoke-key does) loses every
// admission it opened. No caller holds accessLock.
#ifndef DADERI_KNOCK_TEAM_KEYS_H
#define DADERI_KNOCK_TEAM_KEYS_H

#include <cstddef>

#include "named_knock.h"

// Reads the file and puts its keys in force; at the beginning of every run.
void LoadTeamKeys();
// Reads the file again when its stamp changed, or when ReloadTeamKeysNow
// asked for it; the worker calls it at most once a second.
void ReloadTeamKeysIfChanged();
// Asks the running service to read the file at its next turn (within a
// second); returns at once, so a control handler may call it.
void ReloadTeamKeysNow();
// Checks a received text that LooksLikeNamedKnock against the keys in force,
// the clock, KnockWindowSeconds and RequireKnockAddress; an accepted knock's
// nonce is remembered under its key and written to the replay file before
// this returns, and *admission tells the key, the action, ports and TTL cap.
SignedKnockVerdict CheckReceivedNamedKnock(const char* text, const char* sender,
                                           NamedKnockAdmission* admission);
// The number of keys in force; and forgetting them, for tests.
size_t TeamKeyCount();
void ClearTeamKeys();

#endif
