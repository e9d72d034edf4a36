/*
 * Tests how the profile listing is parsed into a ProfileRecord, and how a record survives a round
 * trip through the firewall standin. ParseProfileListing takes a byte range and a record; the
 * parameterised cases feed it the exact three-line form and many near misses, and check that a
 * refusal leaves the record as it was. RecordFirewallProfiles runs one listing command, and
 * RestoreFirewallProfiles replays each profile's recorded state and firewall policy as netsh
 * commands, which the standin journals and applies. A listing with a non-zero exit, a foreign text
 * or no output gives no record.
 */
#include "firewall_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_runner.h"
#include "firewall_standin_client.h"
#include "test_support.h"

namespace {

// Each line holds a profile name, an enabled digit and the inbound and outbound actions, separated
// by single blanks. EachProfileGetsItsOwnValues shows the digits 1, 0 and 2 read as on, off and
// not configured.
const char kListing[] =
    "Domain 1 Block Allow\r\nPrivate 0 NotConfigured Block\r\nPublic 2 Allow NotConfigured\r\n";

// One parser input together with the outcome it must have; name only labels the case in test
// output.
struct ListingCase {
  const char* name;
  std::string text;
  bool taken;
};

// Lets gtest print a failing case by its name rather than by its bytes.
std::ostream& operator<<(std::ostream& out, const ListingCase& c) { return out << c.name; }

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

// Only the exact form is taken: anything else may be a translated or changed
// output whose meaning the program cannot know, and a wrong record would put
// the firewall into a state nobody had.
TEST_P(ListingTest, TakesOnlyTheExactListing) {
  const ListingCase& c = GetParam();
  ProfileRecord record;
  // The preset differs from kListing's Domain line in enabled and inbound, so a refusal that still
  // wrote the record shows up in the two checks below.
  record.profiles[0] = {ProfileSwitch::kOff, ProfileAction::kAllow, ProfileAction::kAllow};
  const ProfileRecord before = record;
  // The size is passed separately from the pointer, so bytes after an embedded NUL still count as
  // input.
  bool taken = ParseProfileListing(c.text.data(), c.text.size(), &record);
  EXPECT_EQ(c.taken, taken);
  if (!taken) {
    EXPECT_EQ(before.profiles[0].enabled, record.profiles[0].enabled) << "untouched on refusal";
    EXPECT_EQ(before.profiles[0].inbound, record.profiles[0].inbound);
  }
}

// The lf case lists the profiles in another order and is still taken. Inputs are refused for an
// extra, missing or repeated profile, a stray blank or field, other words, other letter case, or a
// missing final line feed. Empty lines are allowed only after the last profile. nul_inside is
// built with an explicit length so its std::string keeps the NUL. CaseName() is passed as the
// generator of the test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingTest,
    ::testing::Values(
        ListingCase{"crlf", kListing, true},
        ListingCase{"lf", "Public 1 Block Allow\nDomain 0 Allow Block\nPrivate 1 Block Allow\n",
                    true},
        ListingCase{"trailing_empty_lines", std::string(kListing) + "\r\n\r\n", true},
        ListingCase{"empty", "", false},
        ListingCase{"two_profiles", "Domain 1 Block Allow\r\nPrivate 1 Block Allow\r\n", false},
        ListingCase{"profile_twice", std::string(kListing) + "Domain 1 Block Allow\r\n", false},
        ListingCase{"same_profile_thrice",
                    "Domain 1 Block Allow\r\nDomain 1 Block Allow\r\nDomain 1 Block Allow\r\n",
                    false},
        ListingCase{"no_final_line_feed",
                    "Domain 1 Block Allow\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow", false},
        ListingCase{"leading_empty_line", std::string("\r\n") + kListing, false},
        ListingCase{
            "translated_action",
            "Domain 1 Blockieren Zulassen\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n",
            false},
        ListingCase{"translated_name",
                    "Domäne 1 Block Allow\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n",
                    false},
        ListingCase{"enabled_as_text",
                    "Domain True Block Allow\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n",
                    false},
        ListingCase{"enabled_out_of_range",
                    "Domain 3 Block Allow\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n",
                    false},
        ListingCase{"lower_case",
                    "domain 1 block allow\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n",
                    false},
        ListingCase{"double_blank",
                    "Domain 1  Block Allow\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n",
                    false},
        ListingCase{"trailing_blank",
                    "Domain 1 Block Allow \r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n",
                    false},
        ListingCase{"fifth_field",
                    "Domain 1 Block Allow x\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n",
                    false},
        ListingCase{"three_fields",
                    "Domain 1 Block\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n", false},
        ListingCase{"fourth_line", std::string(kListing) + "Other 1 Block Allow\r\n", false},
        ListingCase{"error_text", "Get-NetFirewallProfile : Access is denied.\r\n", false},
        ListingCase{
            "nul_inside",
            std::string(
                "Domain 1 Block Allow\r\nPrivate 1 Bl\0ck Allow\r\nPublic 1 Block Allow\r\n", 65),
            false}),
    CaseName());

TEST(ProfileListingTest, EachProfileGetsItsOwnValues) {
  ProfileRecord record;
  // sizeof kListing - 1 drops the array's terminating NUL, so the parser sees exactly the three
  // lines.
  ASSERT_TRUE(ParseProfileListing(kListing, sizeof kListing - 1, &record));
  // Indexes 0, 1 and 2 take the Domain, Private and Public lines here, each with its own enabled
  // value and actions.
  EXPECT_EQ(ProfileSwitch::kOn, record.profiles[0].enabled);
  EXPECT_EQ(ProfileAction::kBlock, record.profiles[0].inbound);
  EXPECT_EQ(ProfileAction::kAllow, record.profiles[0].outbound);
  EXPECT_EQ(ProfileSwitch::kOff, record.profiles[1].enabled);
  EXPECT_EQ(ProfileAction::kNotConfigured, record.profiles[1].inbound);
  EXPECT_EQ(ProfileAction::kBlock, record.profiles[1].outbound);
  EXPECT_EQ(ProfileSwitch::kNotConfigured, record.profiles[2].enabled);
  EXPECT_EQ(ProfileAction::kAllow, record.profiles[2].inbound);
  EXPECT_EQ(ProfileAction::kNotConfigured, record.profiles[2].outbound);
}

class ProfileRecordTest : public ::testing::Test {
 protected:
  LogCapture log_;
  FirewallStandin firewall_;
};

// What was recorded comes back, each profile with its own values, however
// the baseline changed all three in between.
TEST_F(ProfileRecordTest, RestorePutsBackWhatWasRecorded) {
  // Each profile is seeded with a different state and policy, so a restore that mixed two of them
  // up would show.
  firewall_.SeedProfile("domain", "off", "allowinbound,allowoutbound");
  firewall_.SeedProfile("private", "notconfigured", "notconfigured,notconfigured");
  firewall_.SeedProfile("public", "on", "blockinbound,blockoutbound");
  ProfileRecord record;
  ASSERT_TRUE(RecordFirewallProfiles(&record));
  // Recording runs the listing command once and nothing else.
  ASSERT_EQ(std::vector<std::string>{kListProfilesCommand}, firewall_.Journal());

  firewall_.ClearJournal();
  // The restore runs two commands per profile, state before firewall policy, for domain, private
  // and public in turn.
  RestoreFirewallProfiles(record);
  EXPECT_EQ((std::vector<std::string>{
                "netsh advfirewall set domainprofile state off",
                "netsh advfirewall set domainprofile firewallpolicy allowinbound,allowoutbound",
                "netsh advfirewall set privateprofile state notconfigured",
                "netsh advfirewall set privateprofile firewallpolicy notconfigured,notconfigured",
                "netsh advfirewall set publicprofile state on",
                "netsh advfirewall set publicprofile firewallpolicy blockinbound,blockoutbound"}),
            firewall_.Journal());

  // Through a change of every profile and back again.
  ASSERT_EQ(0, RunCommand("netsh advfirewall set allprofiles state on"));
  // Both all-profiles commands must succeed, so that the restore below has changed values to put
  // back.
  ASSERT_EQ(
      0, RunCommand("netsh advfirewall set allprofiles firewallpolicy blockinbound,allowoutbound"));
  RestoreFirewallProfiles(record);
  EXPECT_EQ("off", firewall_.ProfileSetting("domainprofile state"));
  EXPECT_EQ("allowinbound,allowoutbound", firewall_.ProfileSetting("domainprofile firewallpolicy"));
  EXPECT_EQ("notconfigured", firewall_.ProfileSetting("privateprofile state"));
  EXPECT_EQ("notconfigured,notconfigured",
            firewall_.ProfileSetting("privateprofile firewallpolicy"));
  EXPECT_EQ("on", firewall_.ProfileSetting("publicprofile state"));
  EXPECT_EQ("blockinbound,blockoutbound", firewall_.ProfileSetting("publicprofile firewallpolicy"));
}

TEST_F(ProfileRecordTest, FailedOrForeignListingIsNoRecord) {
  // The first case has a valid listing but exit code 1, the second a translated listing with exit
  // 0, and the third exit 0 with no output; none of them may give a record.
  const struct {
    uint32_t exitCode;
    const char* out;
  } cases[] = {
      {1, "Domain 1 Block Allow\r\nPrivate 1 Block Allow\r\nPublic 1 Block Allow\r\n"},
      {0,
       "Domaine 1 Bloquer Autoriser\r\nPrivé 1 Bloquer Autoriser\r\nPublic 1 Bloquer "
       "Autoriser\r\n"},
      {0, ""},
  };
  for (const auto& c : cases) {
    // Each case gets a standin of its own, scripted to answer the Get-NetFirewallProfile command
    // with the case's exit code and output.
    FirewallStandin firewall;
    firewall.Script("Get-NetFirewallProfile", c.exitCode, c.out);
    ProfileRecord record;
    EXPECT_FALSE(RecordFirewallProfiles(&record)) << c.out;
  }
}

}  // namespace
