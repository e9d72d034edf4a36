#include "replay_store.h"

#include <cstdint>
#include <string>

#include "data_files.h"
#include "event_log.h"
#include "replay_file.h"
#include "text_file.h"
#include "whitelist_file.h"

std::vector<ReplayEntry> ReadReplayFile() {
  std::string text;
  unsigned long error = 0;
  if (!ReadPrivateFile(replayFilePath, SIZE_MAX, &text, &error)) return {};
  size_t ignored = 0;
  std::vector<ReplayEntry> entries = ReadReplayText(text, &ignored);
  if (ignored > 0) {
    LogEvent("Replay file: %lu lines ignored, not a nonce and a time.",
             static_cast<unsigned long>(ignored));
  }
  return entries;
}

void WriteReplayFile(const std::vector<ReplayEntry>& entries) {
  unsigned long error = 0;
  if (!ReplaceFileContent(replayFilePath, FormatReplayText(entries), &error))
    LogEvent("Replay file could not be written, error=%lu.", error);
}
