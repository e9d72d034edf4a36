// The settings record and the INI file "Daderi.ini" that keeps it. Every
// fact about a single setting (key, default, bounds) lives in the table of
// settings_fields.h; this module only moves whole records.
#ifndef DADERI_CORE_SETTINGS_H
#define DADERI_CORE_SETTINGS_H

#include <cstddef>
#include <cstdint>

// Room for one password and its terminator: at most 255 characters.
constexpr size_t kPasswordSize = 256;

struct SettingsRecord {
  int32_t Port;
  char Password[kPasswordSize];       // the Open password
  char ClosePassword[kPasswordSize];
  int32_t TTL;
  int32_t MaxFailPerMinute;
  int32_t FailBlockSeconds;
  int32_t AllowICMPv4;
  int32_t SetDefaultBlockPolicy;
  int32_t StrictDisableOldInboundRules;
  int32_t LogMaxMB;  // Daderi.log is rolled before it grows past this; 0: never
  int32_t KnockWindowSeconds;   // how far a signed knock's time may lie from now
  int32_t RequireSignedKnocks;  // a flag: plain knocks are failed knocks
  int32_t RequireKnockAddress;  // a flag: a signed knock for 0.0.0.0 is a failed knock
  int32_t TrialMinutes;  // a Start that locks down rolls back unless confirmed in time; 0: off
  int32_t AdmitIPv6Prefix;  // 64: an IPv6 sender's /64 is admitted; 128: its address alone
  // The ports a plain or DDK1 admission opens ("tcp/3389,udp/3389", presets
  // rdp, ssh, winrm); empty: every TCP and UDP port. Checked at Start.
  char AdmitPorts[kPasswordSize];
};

// The one settings record in force lives in settings.cpp. Only the UI thread
// writes it, and only through CommitSettings (or ResetSettings / LoadSettings,
// which use it). Every thread reads it through SnapshotSettings, so no field
// is ever seen torn.

// A whole copy of Settings taken under the settings lock; any thread.
SettingsRecord SnapshotSettings();
// Replaces Settings as a whole under the settings lock; UI thread.
void CommitSettings(const SettingsRecord& next);

// Every field at its default.
SettingsRecord DefaultSettings();
// Puts the defaults into every field.
void ResetSettings();
// The defaults, then whatever section Auth of the INI file holds.
void LoadSettings();
// The same record without putting it in force.
SettingsRecord ReadSettingsFile();
// Writes every key to the INI file and logs "Config saved: %s".
void SaveSettings();

#endif
