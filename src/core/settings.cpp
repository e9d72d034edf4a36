#include "settings.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "compat.h"
#include "event_log.h"
#include "ini_file.h"
#include "platform.h"

SettingsRecord Settings;
char iniFilePath[260];
char logFilePath[260];
char whitelistFilePath[260];

const char kDefaultOpenPassword[] = "BilOksjSgvAfxnTmlifqEkmwXugfvokMqed_2564_23_87";
const char kDefaultClosePassword[] = "ZysnSyrYeptt_RmrGzxeJibTmkwSrbjvaAqkeceCmifazDmfi_6573_65_76";

namespace {

const char kSection[] = "Auth";

// Guards Settings against the knock worker's reads while the UI thread
// replaces it (Save Config while the service runs).
std::mutex settingsLock;

// Over-long paths are cut at 259 characters, like every fixed buffer here.
void JoinPath(char* target, const char* directory, const char* fileName) {
  CopyText(target, 260, directory);
  size_t used = strlen(target);
  CopyText(target + used, 260 - used, fileName);
}

SettingsRecord Defaults() {
  SettingsRecord s;
  memset(&s, 0, sizeof s);
  s.Port = 45678;
  CopyText(s.Password, sizeof s.Password, kDefaultOpenPassword);
  CopyText(s.ClosePassword, sizeof s.ClosePassword, kDefaultClosePassword);
  s.TTL = 1800;
  s.MaxFailPerMinute = 10;
  s.FailBlockSeconds = 300;
  s.AllowICMPv4 = 1;
  s.SetDefaultBlockPolicy = 1;
  s.StrictDisableOldInboundRules = 0;
  return s;
}

void ReadInt(const char* key, int32_t* field) {
  *field = IniReadInt(kSection, key, *field, iniFilePath);
}

// Read with room for the two quotes that WriteText may have added: the profile
// functions drop the last character of a quoted value that only just fits.
void ReadText(const char* key, char* field) {
  char defaultText[256];
  CopyText(defaultText, sizeof defaultText, field);
  char text[258];
  IniReadString(kSection, key, defaultText, text, sizeof text, iniFilePath);
  CopyText(field, 256, text);
}

bool IsProfileBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a';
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
  char inQuotes[258];
  snprintf(inQuotes, sizeof inQuotes, "\"%s\"", text);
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

void ResolveDataFilesFrom(const char* executablePath) {
  char directory[260];
  CopyText(directory, sizeof directory, executablePath);
  char* lastBackslash = strrchr(directory, '\\');
  if (lastBackslash != nullptr) {
    lastBackslash[1] = '\0';
  } else {
    CopyText(directory, sizeof directory, ".\\");
  }
  JoinPath(iniFilePath, directory, "Daderi.ini");
  JoinPath(logFilePath, directory, "Daderi.log");
  JoinPath(whitelistFilePath, directory, "Daderi_whitelist.txt");
}

void ResolveDataFiles() {
  char executable[260];
  GetExecutablePath(executable, sizeof executable);
  executable[259] = '\0';
  ResolveDataFilesFrom(executable);
}

void ResetSettings() { CommitSettings(Defaults()); }

void LoadSettings() {
  SettingsRecord s = Defaults();
  ReadInt("Port", &s.Port);
  ReadText("Password", s.Password);
  ReadText("ClosePassword", s.ClosePassword);
  ReadInt("TTL", &s.TTL);
  ReadInt("MaxFailPerMinute", &s.MaxFailPerMinute);
  ReadInt("FailBlockSeconds", &s.FailBlockSeconds);
  ReadInt("AllowICMPv4", &s.AllowICMPv4);
  ReadInt("SetDefaultBlockPolicy", &s.SetDefaultBlockPolicy);
  ReadInt("StrictDisableOldInboundRules", &s.StrictDisableOldInboundRules);
  CommitSettings(s);
}

void SaveSettings() {
  SettingsRecord s = SnapshotSettings();
  WriteInt("Port", s.Port);
  WriteText("Password", s.Password);
  WriteText("ClosePassword", s.ClosePassword);
  WriteInt("TTL", s.TTL);
  WriteInt("MaxFailPerMinute", s.MaxFailPerMinute);
  WriteInt("FailBlockSeconds", s.FailBlockSeconds);
  WriteInt("AllowICMPv4", s.AllowICMPv4);
  WriteInt("SetDefaultBlockPolicy", s.SetDefaultBlockPolicy);
  WriteInt("StrictDisableOldInboundRules", s.StrictDisableOldInboundRules);
  LogEvent("Config saved: %s", iniFilePath);
}
