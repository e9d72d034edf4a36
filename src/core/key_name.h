// The name of a team key: 1 to 32 of a-z, 0-9, '.', '_' and '-'. It is part
// of a named knock's signed text and of a whitelist line, so it has one
// spelling and nothing in it can be read as a separator or a quote.
#ifndef DADERI_CORE_KEY_NAME_H
#define DADERI_CORE_KEY_NAME_H

#include <cstddef>

constexpr size_t kMostKeyNameChars = 32;

// Whether text is a key name; upper case is not one.
bool IsKeyName(const char* text, size_t length);

#endif
