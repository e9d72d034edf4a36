/*
 * Converts the three firewall profiles' state into values and back again. RecordFirewallProfiles
 * runs the PowerShell listing and passes its text to ParseProfileListing. That function splits the
 * text into lines and each line into four fields, then maps the fields to enum values through
 * ParseSwitch and ParseAction; the record is written only when the whole listing passes.
 * FormatProfileListing writes the same form back out, and RestoreFirewallProfiles turns a record
 * into netsh commands through the word tables and the Word functions.
 */
#include "firewall_profiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "command_runner.h"

// Enum names and a number are the same in every language of Windows; -join
// turns them into text with the invariant culture. The script holds no
// double quote, so it stays one argument after -Command.
const char kListProfilesCommand[] =
    "powershell.exe -NoProfile -ExecutionPolicy Bypass -Command \"Get-NetFirewallProfile "
    "-PolicyStore PersistentStore -ErrorAction Stop | ForEach-Object { ($_.Name, "
    "[int]$_.Enabled, $_.DefaultInboundAction, $_.DefaultOutboundAction) -join ' ' }\"";

namespace {

// Both tables follow the order of ProfileRecord's slots: the capitalised names are used for
// parsing, the lowercase ones for netsh commands.
const char* const kProfileNames[kProfileCount] = {"Domain", "Private", "Public"};
const char* const kNetshNames[kProfileCount] = {"domain", "private", "public"};

struct Field {
  const char* start;
  size_t length;
};

// The match is exact and case-sensitive, so neither "block" nor "Blocks" matches "Block".
bool FieldIs(const Field& field, const char* word) {
  return field.length == strlen(word) && memcmp(field.start, word, field.length) == 0;
}

bool ParseAction(const Field& field, ProfileAction* action) {
  if (FieldIs(field, "Allow")) {
    *action = ProfileAction::kAllow;
  } else if (FieldIs(field, "Block")) {
    *action = ProfileAction::kBlock;
  } else if (FieldIs(field, "NotConfigured")) {
    *action = ProfileAction::kNotConfigured;
  } else {
    return false;
  }
  return true;
}

// Enabled is listed as an integer, so only these three digits are taken; "01" or "+1" fails.
bool ParseSwitch(const Field& field, ProfileSwitch* value) {
  if (FieldIs(field, "0")) {
    *value = ProfileSwitch::kOff;
  } else if (FieldIs(field, "1")) {
    *value = ProfileSwitch::kOn;
  } else if (FieldIs(field, "2")) {
    *value = ProfileSwitch::kNotConfigured;
  } else {
    return false;
  }
  return true;
}

// Splits a line at single blanks into exactly four non-empty fields.
bool SplitFields(const char* line, size_t length, Field fields[4]) {
  int count = 0;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && line[i] != ' ') continue;
    // An empty field (two blanks in a row, or a blank at either end) fails, and so does a fifth
    // field. When i reaches length, the last field is closed, so "Domain 1 Block Allow" gives four
    // fields.
    if (i == start || count == 4) return false;
    fields[count++] = {line + start, i - start};
    start = i + 1;
  }
  return count == 4;
}

// One profile's line into its slot; each profile may come once only.
bool ParseLine(const char* line, size_t length, ProfileRecord* record, bool seen[]) {
  Field fields[4];
  if (!SplitFields(line, length, fields)) return false;
  for (int index = 0; index < kProfileCount; ++index) {
    if (!FieldIs(fields[0], kProfileNames[index])) continue;
    // A profile named twice fails the whole listing, even when both lines carry the same values.
    if (seen[index]) return false;
    ProfileState& state = record->profiles[index];
    seen[index] = true;
    return ParseSwitch(fields[1], &state.enabled) && ParseAction(fields[2], &state.inbound) &&
           ParseAction(fields[3], &state.outbound);
  }
  // A first field that names no profile fails.
  return false;
}

// kNotConfigured, and any value outside the enumeration, fall through to netsh's "notconfigured".
const char* StateWord(ProfileSwitch value) {
  switch (value) {
    case ProfileSwitch::kOff: return "off";
    case ProfileSwitch::kOn: return "on";
    case ProfileSwitch::kNotConfigured: break;
  }
  return "notconfigured";
}

const char* InboundWord(ProfileAction action) {
  switch (action) {
    case ProfileAction::kAllow: return "allowinbound";
    case ProfileAction::kBlock: return "blockinbound";
    case ProfileAction::kNotConfigured: break;
  }
  return "notconfigured";
}

const char* OutboundWord(ProfileAction action) {
  switch (action) {
    case ProfileAction::kAllow: return "allowoutbound";
    case ProfileAction::kBlock: return "blockoutbound";
    case ProfileAction::kNotConfigured: break;
  }
  return "notconfigured";
}

// The listing's own words, as PowerShell writes the enumerations, in the
// order of ProfileSwitch and ProfileAction.
const char* const kListedSwitch[] = {"0", "1", "2"};
const char* const kListedAction[] = {"NotConfigured", "Allow", "Block"};

}  // namespace

const char* ProfileNetshName(int index) { return kNetshNames[index]; }

std::string FormatProfileListing(const ProfileRecord& record) {
  std::string text;
  for (int index = 0; index < kProfileCount; ++index) {
    const ProfileState& state = record.profiles[index];
    // Each enum's integer value indexes the word tables, so a parsed record formats back to the
    // same fields.
    text += std::string(kProfileNames[index]) + " " +
            kListedSwitch[static_cast<int>(state.enabled)] + " " +
            kListedAction[static_cast<int>(state.inbound)] + " " +
            kListedAction[static_cast<int>(state.outbound)] + "\n";
  }
  return text;
}

bool ParseProfileListing(const char* text, size_t size, ProfileRecord* record) {
  ProfileRecord parsed;
  // The parse works on local copies, so a failure leaves *record unchanged.
  bool seen[kProfileCount] = {false, false, false};
  int lines = 0;
  size_t at = 0;
  while (at < size) {
    const char* end = static_cast<const char*>(memchr(text + at, '\n', size - at));
    if (end == nullptr) return false;  // every line ends with its line feed
    size_t length = static_cast<size_t>(end - (text + at));
    // A CR before the LF is dropped, so "Public 1 Block Allow\r\n" parses like its LF-only form.
    if (length > 0 && text[at + length - 1] == '\r') --length;
    if (length == 0) {
      // Once three profile lines have been read, empty lines are skipped, and any later non-empty
      // line fails on the lines == kProfileCount test.
      if (lines < kProfileCount) return false;
    } else if (lines == kProfileCount || !ParseLine(text + at, length, &parsed, seen)) {
      return false;
    } else {
      ++lines;
    }
    at = static_cast<size_t>(end - text) + 1;
  }
  // Empty input, or fewer than three profile lines, fails here.
  if (lines != kProfileCount) return false;
  *record = parsed;
  return true;
}

bool RecordFirewallProfiles(ProfileRecord* record) {
  std::string listing;
  // A non-zero result from the listing returns false before any parsing, leaving *record as it
  // was.
  if (RunCommandForOutput(kListProfilesCommand, &listing) != 0) return false;
  return ParseProfileListing(listing.data(), listing.size(), record);
}

// Only the words above reach the command line: each comes from a parsed value.
void RestoreFirewallProfiles(const ProfileRecord& record) {
  // The longest command built here, the private profile's firewallpolicy with "notconfigured"
  // twice, is under 80 characters.
  char command[256];
  for (int index = 0; index < kProfileCount; ++index) {
    const ProfileState& state = record.profiles[index];
    // Each profile takes two commands: the on/off state first, then the inbound and outbound
    // defaults.
    snprintf(command, sizeof command, "netsh advfirewall set %sprofile state %s",
             kNetshNames[index], StateWord(state.enabled));
    RunCommand(command);
    snprintf(command, sizeof command, "netsh advfirewall set %sprofile firewallpolicy %s,%s",
             kNetshNames[index], InboundWord(state.inbound), OutboundWord(state.outbound));
    RunCommand(command);
  }
}
