#include "settings.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "compat.h"
#include "data_files.h"
#include "event_log.h"
#include "file_access.h"
#include "ini_file.h"
#include "settings_fields.h"
#include "text_file.h"

namespace {

const char kSection[] = "Auth";

SettingsRecord Settings;

// Guards Settings against the knock worker's reads while the UI thread
// replaces it (Save Config while the service runs).
std::mutex settingsLock;

void ReadNumber(const SettingsField& field, SettingsRecord* s) {
  s->*field.number = IniReadInt(kSection, field.key, s->*field.number, iniFilePath);
}

// Read with room for the two quotes that WriteText may have added: the profile
// functions drop the last character of a quoted value that only just fits.
void ReadText(const SettingsField& field, SettingsRecord* s) {
  char* target = s->*field.text;
  char defaultText[kPasswordSize];
  CopyText(defaultText, sizeof defaultText, target);
  char text[kPasswordSize + 2];
  IniReadString(kSection, field.key, defaultText, text, sizeof text, iniFilePath);
  CopyText(target, sizeof(s->*field.text), text);
}

// The profile functions drop blanks at both ends of a value and one pair of
// quotes around it; such a password is written inside double quotes, which
// reading removes again, so that it comes back exactly as it was typed.
void WriteText(const char* key, const char* text) {
  size_t length = strlen(text);
  bool betweenQuotes =
      length > 1 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0];
  bool changedByProfile =
      length > 0 && (betweenQuotes || IsProfileBlank(text[0]) || IsProfileBlank(text[length - 1]));
  if (!changedByProfile) {
    IniWriteString(kSection, key, text, iniFilePath);
    return;
  }
  // The two quotes always fit around the longest password.
  char inQuotes[kPasswordSize + 2];
  size_t kept = length < kPasswordSize - 1 ? length : kPasswordSize - 1;
  inQuotes[0] = '"';
  memcpy(inQuotes + 1, text, kept);
  inQuotes[kept + 1] = '"';
  inQuotes[kept + 2] = '\0';
  IniWriteString(kSection, key, inQuotes, iniFilePath);
}

void WriteInt(const char* key, int32_t value) {
  char text[256];
  snprintf(text, sizeof text, "%d", value);
  IniWriteString(kSection, key, text, iniFilePath);
}

}  // namespace

SettingsRecord SnapshotSettings() {
  std::lock_guard<std::mutex> hold(settingsLock);
  return Settings;
}

void CommitSettings(const SettingsRecord& next) {
  std::lock_guard<std::mutex> hold(settingsLock);
  Settings = next;
}

SettingsRecord DefaultSettings() {
  SettingsRecord s;
  memset(&s, 0, sizeof s);
  for (const SettingsField& field : SettingsFields()) ApplyDefault(field, &s);
  return s;
}

void ResetSettings() { CommitSettings(DefaultSettings()); }

void LoadSettings() { CommitSettings(ReadSettingsFile()); }

// No bound or fallback here: the file's values are taken as they stand, and
// the form holds them to their bounds before Start or Save Config uses them.
SettingsRecord ReadSettingsFile() {
  SettingsRecord s = DefaultSettings();
  for (const SettingsField& field : SettingsFields()) {
    if (field.text != nullptr) {
      ReadText(field, &s);
    } else {
      ReadNumber(field, &s);
    }
  }
  return s;
}

namespace {

// The profile functions make a missing file with the folder's access list, so
// the file is made here first, with the protected one; they keep the list of
// a file that exists.
void MakeSettingsFileProtected() {
  if (ReadFileAccess(iniFilePath) == FileAccess::kMissing) {
    if (FILE* made = OpenPrivateFile(iniFilePath, "ab")) fclose(made);
  }
}

}  // namespace

void SaveSettings() {
  MakeSettingsFileProtected();
  SettingsRecord s = SnapshotSettings();
  for (const SettingsField& field : SettingsFields()) {
    if (field.text != nullptr) {
      WriteText(field.key, s.*field.text);
    } else {
      WriteInt(field.key, s.*field.number);
    }
  }
  // The file may have been loosened since the start; it holds the passwords.
  if (ReadFileAccess(iniFilePath) == FileAccess::kLoose) ProtectFile(iniFilePath);
  LogEvent("Config saved: %s", iniFilePath);
}
