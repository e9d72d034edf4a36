// The settings record with its defaults, the three data-file paths beside the
// executable, and the INI file "Daderi.ini" that keeps the settings.
#ifndef DADERI_CORE_SETTINGS_H
#define DADERI_CORE_SETTINGS_H

#include <cstdint>

struct SettingsRecord {
  int32_t Port;
  char Password[256];       // the Open password
  char ClosePassword[256];
  int32_t TTL;
  int32_t MaxFailPerMinute;
  int32_t FailBlockSeconds;
  int32_t AllowICMPv4;
  int32_t SetDefaultBlockPolicy;
  int32_t StrictDisableOldInboundRules;
};

// The one settings record. Only the UI thread writes it, and only through
// CommitSettings (or ResetSettings / LoadSettings, which use it). Every other
// thread reads it through SnapshotSettings, so no field is ever seen torn.
extern SettingsRecord Settings;

// Beside the executable: "Daderi.ini", "Daderi.log", "Daderi_whitelist.txt".
extern char iniFilePath[260];
extern char logFilePath[260];
extern char whitelistFilePath[260];

extern const char kDefaultOpenPassword[];
extern const char kDefaultClosePassword[];

// A whole copy of Settings taken under the settings lock; any thread.
SettingsRecord SnapshotSettings();
// Replaces Settings as a whole under the settings lock; UI thread.
void CommitSettings(const SettingsRecord& next);

// Sets the three paths from the running executable's directory.
void ResolveDataFiles();
// The same from a given executable path (the last backslash ends the directory).
void ResolveDataFilesFrom(const char* executablePath);
// Puts the defaults into every field.
void ResetSettings();
// The defaults, then whatever section Auth of the INI file holds.
void LoadSettings();
// Writes all nine keys to the INI file and logs "Config saved: %s".
void SaveSettings();

#endif
