/*
 * Parses a form field's text into a saturating 32-bit value, and falls back to a default outside
 * the field's bounds.
 */
#include "form_number.h"

#include "compat.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t ParseFormNumber(const char* text) {
  if (text == nullptr) return 0;
  int i = 0;
  while (i < kFormNumberChars && IsCSpace(text[i])) i++;
  bool negative = false;
  if (i < kFormNumberChars && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    i++;
  }
  // One past the largest magnitude is enough to saturate either way.
  const int64_t ceiling = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  while (i < kFormNumberChars && IsDigit(text[i])) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Capping at 2^31 keeps the next multiply within int64 however many digits follow; 99999999999
    // stays 2147483648.
    if (magnitude > ceiling) magnitude = ceiling;
    i++;
  }
  int64_t value = negative ? -magnitude : magnitude;
  // Only the positive side needs clamping, because a capped negative magnitude is exactly
  // INT32_MIN.
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

int32_t BoundedFormNumber(const char* text, int32_t defaultValue, int32_t minimum,
                          int32_t maximum) {
  int32_t value = ParseFormNumber(text);
  return (value >= minimum && value <= maximum) ? value : defaultValue;
}
