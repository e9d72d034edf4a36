// The text of the replay file: one line "<nonce> <time>" per accepted signed
// knock, the nonce as 32 lowercase hex digits and the time as the knock's
// Unix seconds in decimal, so that a knock accepted before a restart is still
// known as one afterwards. A named knock's line ends with its key's name,
// "<nonce> <time> <key>", since its nonces are remembered per key; an older
// version counts such a line as one it cannot read, and goes on.
#ifndef DADERI_SIGNED_KNOCK_REPLAY_FILE_H
#define DADERI_SIGNED_KNOCK_REPLAY_FILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "replay_cache.h"

// Reads one line without its line end (a CR before the LF is allowed): the
// nonce, one blank and 1 to 19 digits of at most INT64_MAX, nothing else.
// False, with *entry untouched, for any other text.
bool ParseReplayLine(const char* line, size_t length, ReplayEntry* entry);
// A named knock's nonce with the name of its key.
struct KeyedReplayEntry {
  std::string key;
  ReplayEntry entry;
};

// Reads one line "<nonce> <time> <key>" as ParseReplayLine reads the first
// two fields, the key a key name; false, with *entry untouched, otherwise.
bool ParseKeyedReplayLine(const char* line, size_t length, KeyedReplayEntry* entry);
// The entries of a whole file's text in file order; *ignored (when given)
// counts the lines that are neither entries nor empty. Keyed lines go into
// *keyed (when given) and are never counted as ignored.
std::vector<ReplayEntry> ReadReplayText(const std::string& text, size_t* ignored,
                                        std::vector<KeyedReplayEntry>* keyed = nullptr);
// One line per entry, each ended by "\n".
std::string FormatReplayText(const std::vector<ReplayEntry>& entries);
// One line per keyed entry, each ended by "\n".
std::string FormatKeyedReplayText(const std::vector<KeyedReplayEntry>& entries);

#endif
