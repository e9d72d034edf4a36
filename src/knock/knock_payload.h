// The knock payload: how a received datagram becomes the text that is
// compared, and its match against the Open and Close passwords.
#ifndef DADERI_KNOCK_KNOCK_PAYLOAD_H
#define DADERI_KNOCK_KNOCK_PAYLOAD_H

#include <cstdint>

// Copies length bytes into target (size bytes), terminates them and cuts
// trailing CR, LF, blanks and TABs. False, with target left empty, when
// length is 0 or less or does not fit below size; false and target untouched
// when target is null or size is 0 or less.
bool DecodeKnockPayload(const char* source, int32_t length, char* target, int32_t size);

// True when text equals the Open password byte for byte; false for null.
bool IsOpenPassword(const char* text);

// True when text equals the Close password byte for byte; false for null.
bool IsClosePassword(const char* text);

#endif
