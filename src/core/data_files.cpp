/*
 * Builds the program's fixed data-file paths from the executable's directory and narrows access to
 * those files, including the rolled logs and the log's lock file. ResolveDataFiles feeds
 * ResolveDataFilesFrom, which must set the paths before NarrowDataFileAccess reads them.
 */
#include "data_files.h"

#include <cstdio>
#include <cstring>

#include "compat.h"
#include "file_access.h"
#include "log_file.h"
#include "platform.h"

char iniFilePath[260];
char logFilePath[260];
char whitelistFilePath[260];
char replayFilePath[260];
char strictRecordPath[260];
char trialRecordPath[260];
char keysFilePath[260];

namespace {

// Over-long paths are cut at 259 characters, like every fixed buffer here.
void JoinPath(char* target, const char* directory, const char* fileName) {
  // If the directory alone fills 259 characters, used is 259 and the name gets one byte of room,
  // so only the terminator is written.
  CopyText(target, 260, directory);
  size_t used = strlen(target);
  CopyText(target + used, 260 - used, fileName);
}

}  // namespace

void ResolveDataFilesFrom(const char* executablePath) {
  char directory[260];
  CopyText(directory, sizeof directory, executablePath);
  // Keeps the trailing backslash: "C:\App\Daderi.exe" becomes "C:\App\", to which each file name
  // is appended directly.
  char* lastBackslash = strrchr(directory, '\\');
  if (lastBackslash != nullptr) {
    lastBackslash[1] = '\0';
  } else {
    CopyText(directory, sizeof directory, ".\\");
  }
  JoinPath(iniFilePath, directory, "Daderi.ini");
  JoinPath(logFilePath, directory, "Daderi.log");
  JoinPath(whitelistFilePath, directory, "Daderi_whitelist.txt");
  JoinPath(replayFilePath, directory, "Daderi_replay.txt");
  JoinPath(strictRecordPath, directory, "Daderi_strict_saved.txt");
  JoinPath(trialRecordPath, directory, "Daderi_trial.txt");
  JoinPath(keysFilePath, directory, "Daderi_keys.txt");
}

void ResolveDataFiles() {
  char executable[260];
  GetExecutablePath(executable, sizeof executable);
  executable[259] = '\0';
  ResolveDataFilesFrom(executable);
}

void NarrowDataFileAccess() {
  NarrowFileAccess(iniFilePath);
  NarrowFileAccess(whitelistFilePath);
  NarrowFileAccess(replayFilePath);
  NarrowFileAccess(strictRecordPath);
  NarrowFileAccess(trialRecordPath);
  NarrowFileAccess(keysFilePath);
  NarrowFileAccess(logFilePath);
  char path[kRolledPathSize];
  // Numbers 1 through kKeptLogFiles cover each rolled log name that RolledLogPath forms.
  for (int number = 1; number <= kKeptLogFiles; ++number) {
    RolledLogPath(logFilePath, number, path, sizeof path);
    NarrowFileAccess(path);
  }
  snprintf(path, sizeof path, "%s.lock", logFilePath);
  NarrowFileAccess(path);
}
