/*
 * Copies a prepared settings file to iniFilePath only when none exists there, protects the copy
 * and logs what happened; keeping an existing file counts as success.
 */
#include "config_import.h"

#include "data_files.h"
#include "event_log.h"
#include "file_access.h"
#include "platform.h"

bool ImportConfig(const char* source) {
  if (source == nullptr || source[0] == '\0') {
    LogEvent("Config not imported: no file named.");
    return false;
  }
  unsigned long error = 0;
  switch (CopyFileIfAbsent(source, iniFilePath, &error)) {
    case CopyOutcome::kCopied:
      // A copy gets the folder's access list, not the data files' one.
      ProtectFile(iniFilePath);
      LogEvent("Config imported from %s", source);
      return true;
    case CopyOutcome::kTargetExists:
      LogEvent("Config file kept, not replaced by %s: %s", source, iniFilePath);
      return true;
    case CopyOutcome::kFailed:
      break;
  }
  // Reached only on kFailed; error stays 0 unless CopyFileIfAbsent set it.
  LogEvent("Config could not be imported from %s, error=%lu", source, error);
  return false;
}
