// The number fields of the settings form: their text read as the C runtime's
// atol reads it, then held to the field's inclusive bounds.
#ifndef DADERI_CORE_FORM_NUMBER_H
#define DADERI_CORE_FORM_NUMBER_H

#include <cstdint>

// Only this many characters of a field's text count (a 128-byte buffer).
constexpr int kFormNumberChars = 127;

// Leading white space, one optional sign, then decimal digits up to the first
// other character; no digits give 0. A value beyond 32 bits saturates at the
// nearest 32-bit limit instead of wrapping, so it can never land in range.
int32_t ParseFormNumber(const char* text);

// The parsed value when minimum <= value <= maximum, else the default.
int32_t BoundedFormNumber(const char* text, int32_t defaultValue, int32_t minimum,
                          int32_t maximum);

#endif
