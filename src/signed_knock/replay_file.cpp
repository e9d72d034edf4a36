#include "replay_file.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const size_t kNonceDigits = 2 * kKnockNonceBytes;
const size_t kTimeDigits = 19;  // INT64_MAX has 19
const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // one spelling per nonce, as the file is written
}

bool ReadNonce(const char* text, uint8_t (&nonce)[kKnockNonceBytes]) {
  for (size_t i = 0; i < kKnockNonceBytes; ++i) {
    int high = HexValue(text[2 * i]);
    int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    nonce[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

// A time past INT64_MAX is refused rather than clamped: the file would then
// hold a time no knock carried.
bool ReadTime(const char* text, size_t length, int64_t* time) {
  if (length == 0 || length > kTimeDigits) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (value > static_cast<uint64_t>(INT64_MAX)) return false;
  *time = static_cast<int64_t>(value);
  return true;
}

}  // namespace

bool ParseReplayLine(const char* line, size_t length, ReplayEntry* entry) {
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length < kNonceDigits + 2 || line[kNonceDigits] != ' ') return false;
  ReplayEntry read;
  if (!ReadNonce(line, read.nonce) ||
      !ReadTime(line + kNonceDigits + 1, length - kNonceDigits - 1, &read.time))
    return false;
  *entry = read;
  return true;
}

std::vector<ReplayEntry> ReadReplayText(const std::string& text, size_t* ignored) {
  std::vector<ReplayEntry> entries;
  size_t bad = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t length = end - start;
    ReplayEntry entry;
    bool empty = length == 0 || (length == 1 && text[start] == '\r');
    if (ParseReplayLine(text.data() + start, length, &entry)) {
      entries.push_back(entry);
    } else if (!empty) {
      ++bad;
    }
    start = end + 1;
  }
  if (ignored != nullptr) *ignored = bad;
  return entries;
}

std::string FormatReplayText(const std::vector<ReplayEntry>& entries) {
  std::string text;
  text.reserve(entries.size() * 54);
  for (const ReplayEntry& entry : entries) {
    char line[kNonceDigits + kTimeDigits + 4];
    for (size_t i = 0; i < kKnockNonceBytes; ++i) {
      line[2 * i] = kHexDigits[entry.nonce[i] >> 4];
      line[2 * i + 1] = kHexDigits[entry.nonce[i] & 15];
    }
    snprintf(line + kNonceDigits, sizeof line - kNonceDigits, " %" PRId64 "\n", entry.time);
    text += line;
  }
  return text;
}
