#include "replay_store.h"

#include <cstdio>
#include <string>

#include "data_files.h"
#include "event_log.h"
#include "replay_file.h"
#include "text_file.h"
#include "whitelist_file.h"

namespace {

bool ReadWholeFile(const char* path, std::string* text) {
  FILE* file = OpenPrivateFile(path, "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  fclose(file);
  return true;
}

}  // namespace

std::vector<ReplayEntry> ReadReplayFile() {
  std::string text;
  if (!ReadWholeFile(replayFilePath, &text)) return {};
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
