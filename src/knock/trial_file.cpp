/*
 * Turns a trial's strict flag and profile record into the text of the trial file and back, and
 * reads, writes and deletes that file. A file larger than 4096 bytes is not read.
 */
#include "trial_file.h"

#include <cstdio>
#include <cstring>

#include "data_files.h"
#include "event_log.h"
#include "file_access.h"
#include "text_file.h"
#include "whitelist_file.h"

namespace {

// Large enough for any record; a larger file is no trial record.
constexpr size_t kMostTrialRecordBytes = 4096;

}  // namespace

std::string FormatTrialRecord(bool strict, const ProfileRecord& record) {
  return std::string(strict ? "strict 1" : "strict 0") + "\n" + FormatProfileListing(record);
}

bool ParseTrialRecord(const char* text, size_t size, bool* strict, ProfileRecord* record) {
  const char* end = static_cast<const char*>(memchr(text, '\n', size));
  if (end == nullptr) return false;
  size_t length = static_cast<size_t>(end - text);
  // Example: "strict 1\r\nrest" gives length 9, cut to 8 here, so the line matches; the listing
  // then starts at offset 10.
  if (length > 0 && text[length - 1] == '\r') --length;
  bool isStrict;
  if (length == 8 && memcmp(text, "strict 1", 8) == 0) {
    isStrict = true;
  } else if (length == 8 && memcmp(text, "strict 0", 8) == 0) {
    isStrict = false;
  } else {
    return false;
  }
  size_t rest = static_cast<size_t>(end - text) + 1;
  ProfileRecord parsed;
  if (!ParseProfileListing(text + rest, size - rest, &parsed)) return false;
  *strict = isStrict;
  *record = parsed;
  return true;
}

bool SaveTrialRecord(bool strict, const ProfileRecord& record) {
  unsigned long error = 0;
  if (ReplaceFileContent(trialRecordPath, FormatTrialRecord(strict, record), &error)) return true;
  LogEvent("Trial record could not be written, error=%lu: a restart during the trial forgets it.",
           error);
  return false;
}

bool LoadTrialRecord(bool* strict, ProfileRecord* record) {
  std::string text;
  unsigned long error = 0;
  bool read = ReadPrivateFile(trialRecordPath, kMostTrialRecordBytes, &text, &error);
  // A missing file is the usual no-trial case and is not logged; any other failure, in reading or
  // in parsing, logs the ignore line.
  if (!read && ReadFileAccess(trialRecordPath) == FileAccess::kMissing) return false;
  if (read && ParseTrialRecord(text.data(), text.size(), strict, record)) return true;
  LogEvent("Trial record ignored: %s is not a trial record.", trialRecordPath);
  return false;
}

void DeleteTrialRecord() { remove(trialRecordPath); }
