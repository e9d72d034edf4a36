/*
 * Reads and writes the replay file as text. Reading parses it through ReadReplayText and counts
 * the lines it cannot parse. Writing joins the plain and keyed entries into one text and replaces
 * the file whole.
 */
#include "replay_store.h"

#include <cstdint>
#include <string>

#include "data_files.h"
#include "event_log.h"
#include "replay_file.h"
#include "text_file.h"
#include "whitelist_file.h"

std::vector<ReplayEntry> ReadReplayFile(std::vector<KeyedReplayEntry>* keyed) {
  std::string text;
  unsigned long error = 0;
  // Any read failure gives no entries and no log line; SIZE_MAX sets no size bound.
  if (!ReadPrivateFile(replayFilePath, SIZE_MAX, &text, &error)) return {};
  size_t ignored = 0;
  std::vector<ReplayEntry> entries = ReadReplayText(text, &ignored, keyed);
  if (ignored > 0) {
    LogEvent("Replay file: %lu lines ignored, not a nonce and a time.",
             static_cast<unsigned long>(ignored));
  }
  return entries;
}

void WriteReplayFile(const std::vector<ReplayEntry>& entries,
                     const std::vector<KeyedReplayEntry>& keyed) {
  unsigned long error = 0;
  std::string text = FormatReplayText(entries) + FormatKeyedReplayText(keyed);
  if (!ReplaceFileContent(replayFilePath, text, &error))
    LogEvent("Replay file could not be written, error=%lu.", error);
}
