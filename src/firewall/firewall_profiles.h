// The three firewall profiles' state and default actions: read as values
// before a trial start changes them, and put back when the trial ends
// unconfirmed.
#ifndef DADERI_FIREWALL_FIREWALL_PROFILES_H
#define DADERI_FIREWALL_FIREWALL_PROFILES_H

#include <cstddef>
#include <string>

// The values the firewall's own enumerations give, never translated text.
enum class ProfileSwitch { kOff, kOn, kNotConfigured };
enum class ProfileAction { kNotConfigured, kAllow, kBlock };

struct ProfileState {
  ProfileSwitch enabled;
  ProfileAction inbound;
  ProfileAction outbound;
};

// Domain, Private and Public, in this order.
constexpr int kProfileCount = 3;
struct ProfileRecord {
  ProfileState profiles[kProfileCount];
};

// "domain", "private" or "public", as netsh names the profile (without its
// "profile" suffix); index 0 to 2.
const char* ProfileNetshName(int index);

// The PowerShell line that lists the profiles, one line each:
// "<Name> <Enabled as a number> <DefaultInboundAction> <DefaultOutboundAction>".
extern const char kListProfilesCommand[];

// Reads the listing strictly: exactly one line for each of the three
// profiles, in any order, each of exactly four fields separated by single
// blanks, the enabled value 0, 1 or 2, the actions Allow, Block or
// NotConfigured; line ends \r\n or \n; empty lines only at the end. False,
// with *record untouched, for anything else.
bool ParseProfileListing(const char* text, size_t size, ProfileRecord* record);

// The record in the listing's own form, one line a profile ending in LF,
// which ParseProfileListing reads back to the same record.
std::string FormatProfileListing(const ProfileRecord& record);

// Runs the listing and parses it; false when the command failed or its
// output was not exactly a listing.
bool RecordFirewallProfiles(ProfileRecord* record);

// Sets each profile's state and default actions back to the record, with
// netsh ("set <profile>profile state ..." and "... firewallpolicy <in>,<out>").
void RestoreFirewallProfiles(const ProfileRecord& record);

#endif
