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

void ReadText(const char* key, char* field) {
  char defaultText[256];
  CopyText(defaultText, sizeof defaultText, field);
  IniReadString(kSection, key, defaultText, field, 256, iniFilePath);
  field[255] = '\0';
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
  IniWriteString(kSection, "Password", s.Password, iniFilePath);
  IniWriteString(kSection, "ClosePassword", s.ClosePassword, iniFilePath);
  WriteInt("TTL", s.TTL);
  WriteInt("MaxFailPerMinute", s.MaxFailPerMinute);
  WriteInt("FailBlockSeconds", s.FailBlockSeconds);
  WriteInt("AllowICMPv4", s.AllowICMPv4);
  WriteInt("SetDefaultBlockPolicy", s.SetDefaultBlockPolicy);
  WriteInt("StrictDisableOldInboundRules", s.StrictDisableOldInboundRules);
  LogEvent("Config saved: %s", iniFilePath);
}
