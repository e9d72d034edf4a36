// The replay file "Daderi_replay.txt" beside the other data files: the
// nonces of accepted signed knocks, so that a knock accepted before a Stop,
// a restart of the program or of the machine is still refused as a replay
// afterwards. No caller holds accessLock.
#ifndef DADERI_KNOCK_REPLAY_STORE_H
#define DADERI_KNOCK_REPLAY_STORE_H

#include <vector>

#include "replay_cache.h"
#include "replay_file.h"

// The entries of the file; empty when there is none. Lines that are not an
// entry are left out with one log line that counts them. The named knocks'
// entries go into *keyed when it is given.
std::vector<ReplayEntry> ReadReplayFile(std::vector<KeyedReplayEntry>* keyed = nullptr);
// Replaces the file's content by the entries in one step, as the whitelist
// file is replaced; a failure is logged and leaves the old file whole.
void WriteReplayFile(const std::vector<ReplayEntry>& entries,
                     const std::vector<KeyedReplayEntry>& keyed = {});

#endif
