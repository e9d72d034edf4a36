/*
 * Reads and writes the replay file's lines. ParseReplayLine reads "<nonce> <time>".
 * ParseKeyedReplayLine finds the blank after the time, hands the front to ParseReplayLine, and
 * then checks the rest as a key name. ReadReplayText tries each line as plain, then as keyed, and
 * counts anything else as ignored unless it is empty. Both writers go through EntryText, so the
 * nonce and time are spelled the same way in plain and keyed lines.
 */
#include "replay_file.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "key_name.h"

namespace {

const size_t kNonceDigits = 2 * kKnockNonceBytes;
// With at most 19 digits the value stays below 10^19, under the 2^64 limit of uint64_t, so the
// loop in ReadTime cannot wrap before the INT64_MAX test.
const size_t kTimeDigits = 19;  // INT64_MAX has 19
const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // one spelling per nonce, as the file is written
}

// This reads exactly 2 * kKnockNonceBytes characters; callers check the line is long enough first.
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
  // "9223372036854775808" has 19 digits but is one past INT64_MAX, so it is refused here.
  if (value > static_cast<uint64_t>(INT64_MAX)) return false;
  *time = static_cast<int64_t>(value);
  return true;
}

}  // namespace

bool ParseReplayLine(const char* line, size_t length, ReplayEntry* entry) {
  // Only one CR is stripped, so a line ending in "\r\r" fails.
  if (length > 0 && line[length - 1] == '\r') --length;
  // The shortest line is the nonce, a blank and one digit. Anything after the time fails, because
  // ReadTime requires every remaining character to be a digit.
  if (length < kNonceDigits + 2 || line[kNonceDigits] != ' ') return false;
  ReplayEntry read;
  if (!ReadNonce(line, read.nonce) ||
      !ReadTime(line + kNonceDigits + 1, length - kNonceDigits - 1, &read.time))
    return false;
  *entry = read;
  return true;
}

bool ParseKeyedReplayLine(const char* line, size_t length, KeyedReplayEntry* entry) {
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length < kNonceDigits + 2) return false;
  // The search starts at the time's first character, so the blank it finds is the one ending the
  // time. The blank after the nonce is left for ParseReplayLine to check.
  const char* blank = static_cast<const char*>(
      memchr(line + kNonceDigits + 1, ' ', length - kNonceDigits - 1));
  if (blank == nullptr) return false;
  size_t keyStart = static_cast<size_t>(blank - line) + 1;
  // ParseReplayLine lets one CR end its line; here its end is the middle of
  // ours, where no line this program writes has one.
  if (line[keyStart - 2] == '\r') return false;
  ReplayEntry read;
  // keyStart - 1 is the length up to that blank, so ParseReplayLine sees exactly "<nonce> <time>".
  if (!ParseReplayLine(line, keyStart - 1, &read) ||
      !IsKeyName(line + keyStart, length - keyStart))
    return false;
  entry->key.assign(line + keyStart, length - keyStart);
  entry->entry = read;
  return true;
}

std::vector<ReplayEntry> ReadReplayText(const std::string& text, size_t* ignored,
                                        std::vector<KeyedReplayEntry>* keyed) {
  std::vector<ReplayEntry> entries;
  size_t bad = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t length = end - start;
    ReplayEntry entry;
    KeyedReplayEntry keyedEntry;
    // A line holding only a CR counts as empty, just as a bare LF does.
    bool empty = length == 0 || (length == 1 && text[start] == '\r');
    // A keyed line fails here because ReadTime meets its second blank, so it falls through to the
    // keyed reader.
    if (ParseReplayLine(text.data() + start, length, &entry)) {
      entries.push_back(entry);
    } else if (ParseKeyedReplayLine(text.data() + start, length, &keyedEntry)) {
      if (keyed != nullptr) keyed->push_back(keyedEntry);
    } else if (!empty) {
      ++bad;
    }
    // A last line without LF ends at text.size(). A trailing LF ends the loop without a further
    // empty line.
    start = end + 1;
  }
  if (ignored != nullptr) *ignored = bad;
  return entries;
}

namespace {

// "<nonce> <time>" without a line end.
std::string EntryText(const ReplayEntry& entry) {
  // 32 hex digits, a blank, up to 19 digits, and spare room for a sign and the terminating zero:
  // 55 bytes.
  char line[kNonceDigits + kTimeDigits + 4];
  for (size_t i = 0; i < kKnockNonceBytes; ++i) {
    line[2 * i] = kHexDigits[entry.nonce[i] >> 4];
    line[2 * i + 1] = kHexDigits[entry.nonce[i] & 15];
  }
  snprintf(line + kNonceDigits, sizeof line - kNonceDigits, " %" PRId64, entry.time);
  return line;
}

}  // namespace

std::string FormatReplayText(const std::vector<ReplayEntry>& entries) {
  std::string text;
  // Only an estimate; a line is at most 32 + 1 + 19 characters plus its LF.
  text.reserve(entries.size() * 54);
  for (const ReplayEntry& entry : entries) text += EntryText(entry) + "\n";
  return text;
}

std::string FormatKeyedReplayText(const std::vector<KeyedReplayEntry>& entries) {
  std::string text;
  // The key follows the time after one blank, which is the form ParseKeyedReplayLine reads back.
  for (const KeyedReplayEntry& keyed : entries) text += EntryText(keyed.entry) + " " + keyed.key + "\n";
  return text;
}
