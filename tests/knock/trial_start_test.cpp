#include "trial_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data_files.h"
#include "firewall_profiles.h"
#include "knock_sender.h"
#include "knock_service.h"
#include "knock_service_fixture.h"
#include "settings.h"
#include "test_support.h"
#include "whitelist_seed.h"

namespace {

const char kStartLine[] =
    "Trial start: the firewall goes back to how it was unless an Open knock is admitted within "
    "5 minutes.";
const char kEndLine[] =
    "Trial ended without an admitted knock: the firewall is back as it was before Start.";
const char kRefusedLine[] =
    "Trial start refused: the firewall profiles could not be recorded, so neither the default "
    "block policy nor Strict is applied in this run.";
const char kBlockPolicy[] =
    "netsh advfirewall set allprofiles firewallpolicy blockinbound,allowoutbound";
const char kStrict[] = "netsh advfirewall firewall set rule name=all dir=in new enable=no";

// Each profile as the firewall held it before Start, all three different
// and none as the baseline leaves them.
class TrialStartTest : public KnockServiceTest {
 protected:
  void SetUp() override {
    KnockServiceTest::SetUp();
    ForgetTrial();
    SetSetting(&SettingsRecord::TrialMinutes, 5);
    SetSetting(&SettingsRecord::SetDefaultBlockPolicy, 1);
    SetSetting(&SettingsRecord::StrictDisableOldInboundRules, 0);
    firewall_.SeedProfile("domain", "off", "allowinbound,allowoutbound");
    firewall_.SeedProfile("private", "on", "notconfigured,notconfigured");
    firewall_.SeedProfile("public", "on", "blockinbound,blockoutbound");
  }
  void TearDown() override {
    KnockServiceTest::TearDown();
    SetSetting(&SettingsRecord::TrialMinutes, 0);
    ForgetTrial();
  }

  void ExpectProfilesAsSeeded() const {
    EXPECT_EQ("off", firewall_.ProfileSetting("domainprofile state"));
    EXPECT_EQ("allowinbound,allowoutbound",
              firewall_.ProfileSetting("domainprofile firewallpolicy"));
    EXPECT_EQ("on", firewall_.ProfileSetting("privateprofile state"));
    EXPECT_EQ("notconfigured,notconfigured",
              firewall_.ProfileSetting("privateprofile firewallpolicy"));
    EXPECT_EQ("on", firewall_.ProfileSetting("publicprofile state"));
    EXPECT_EQ("blockinbound,blockoutbound",
              firewall_.ProfileSetting("publicprofile firewallpolicy"));
  }

  void ExpectProfilesLockedDown() const {
    for (const char* profile : {"domain", "private", "public"}) {
      EXPECT_EQ("on", firewall_.ProfileSetting(std::string(profile) + "profile state")) << profile;
      EXPECT_EQ("blockinbound,allowoutbound",
                firewall_.ProfileSetting(std::string(profile) + "profile firewallpolicy"))
          << profile;
    }
  }

  // Moves the clock on and waits for the worker's next once-per-second turn:
  // an entry that falls due at the new time is swept in the same turn that
  // looks at the trial, just after it.
  void AdvanceAndWaitForTurn(int32_t seconds, const char* witness) {
    AdmitUntil(witness, clock_.Now() + seconds);
    clock_.Advance(seconds);
    ASSERT_TRUE(log_.WaitFor(std::string("Whitelist expired: ") + witness));
  }

  bool Journaled(const std::string& command) const {
    std::vector<std::string> journal = firewall_.Journal();
    return std::find(journal.begin(), journal.end(), command) != journal.end();
  }
};

TEST_F(TrialStartTest, StartRecordsTheProfilesFirstThenLocksDownAndLogsTheStartLine) {
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  std::vector<std::string> journal = firewall_.Journal();
  auto listing = std::find(journal.begin(), journal.end(), std::string(kListProfilesCommand));
  auto policy = std::find(journal.begin(), journal.end(), std::string(kBlockPolicy));
  ASSERT_NE(journal.end(), listing);
  EXPECT_LT(listing, policy) << "recorded after the baseline changed it";
  ExpectProfilesLockedDown();
  EXPECT_TRUE(TrialRunning());
  EXPECT_EQ(1, CountLines(kStartLine));
}

// One second short nothing happens; at the time every profile is put back
// as it was, and the service goes on admitting knocks.
TEST_F(TrialStartTest, UnconfirmedTrialRestoresEveryProfileAndKeepsListening) {
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  ASSERT_NO_FATAL_FAILURE(AdvanceAndWaitForTurn(299, "10.20.0.1"));
  EXPECT_EQ(0, CountLines(kEndLine));
  ExpectProfilesLockedDown();

  ASSERT_NO_FATAL_FAILURE(AdvanceAndWaitForTurn(1, "10.20.0.2"));
  EXPECT_EQ(1, CountLines(kEndLine));
  ExpectProfilesAsSeeded();
  EXPECT_FALSE(TrialRunning());

  EXPECT_TRUE(IsServiceRunning());
  KnockSender a(LoopbackSource(40));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));
  EXPECT_EQ(0, CountLines("Trial confirmed by " + a.seen() + "."));
}

struct ConfirmCase {
  const char* name;
  bool signedKnock;
};

class TrialConfirmTest : public TrialStartTest,
                         public ::testing::WithParamInterface<ConfirmCase> {};

// The first admitted Open knock confirms, from whatever address; the time
// passing afterwards changes nothing.
TEST_P(TrialConfirmTest, AdmittedOpenKnockConfirms) {
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  KnockSender a(LoopbackSource(41));
  auto knock = [&] {
    return GetParam().signedKnock
               ? SignedKnockDatagram(kOpenPassword, KnockAction::kOpen, clock_.Now())
               : std::string(kOpenPassword);
  };
  ASSERT_TRUE(a.Send(port_, knock()));
  ASSERT_TRUE(log_.WaitFor("Trial confirmed by " + a.seen() + "."));
  EXPECT_TRUE(LinesInOrder(
      {kStartLine, "OPEN AUTH OK: " + a.seen(), "Trial confirmed by " + a.seen() + "."}));

  firewall_.ClearJournal();
  ASSERT_NO_FATAL_FAILURE(AdvanceAndWaitForTurn(400, "10.20.0.3"));
  EXPECT_EQ(0, CountLines(kEndLine));
  ExpectProfilesLockedDown();
  for (const std::string& command : firewall_.Journal())
    EXPECT_EQ(std::string::npos, command.find("advfirewall set")) << command;

  ASSERT_TRUE(a.Send(port_, knock()));
  ASSERT_TRUE(log_.WaitForCount("OPEN AUTH OK: " + a.seen(), 2));
  EXPECT_EQ(1, CountLines("Trial confirmed by " + a.seen() + "."));
}

INSTANTIATE_TEST_SUITE_P(Cases, TrialConfirmTest,
                         ::testing::Values(ConfirmCase{"plain", false},
                                           ConfirmCase{"signed", true}),
                         CaseName());

// Close knocks, plain and signed, and a failed knock are admitted or refused
// as usual, and none of them confirms.
TEST_F(TrialStartTest, CloseAndFailedKnocksDoNotConfirm) {
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  KnockSender a(LoopbackSource(42));
  ASSERT_TRUE(a.Send(port_, kClosePassword));
  ASSERT_TRUE(log_.WaitFor("CLOSE AUTH OK: " + a.seen()));
  ASSERT_TRUE(
      a.Send(port_, SignedKnockDatagram(kClosePassword, KnockAction::kClose, clock_.Now())));
  ASSERT_TRUE(a.Send(port_, "wrong"));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: " + a.seen()));
  EXPECT_EQ(2, CountLines("CLOSE AUTH OK: " + a.seen()));
  EXPECT_TRUE(TrialRunning());

  ASSERT_NO_FATAL_FAILURE(AdvanceAndWaitForTurn(300, "10.20.0.4"));
  EXPECT_EQ(1, CountLines(kEndLine));
  EXPECT_EQ(0, CountLines("Trial confirmed by " + a.seen() + "."));
  ExpectProfilesAsSeeded();
}

struct NoTrialCase {
  const char* name;
  int32_t minutes;
  int32_t blockPolicy;
};

class NoTrialTest : public TrialStartTest, public ::testing::WithParamInterface<NoTrialCase> {};

// Off, or on for a Start that changes nothing a trial would undo: the
// profiles are not even listed.
TEST_P(NoTrialTest, StartRunsAsBeforeWithoutAnyTrialLine) {
  SetSetting(&SettingsRecord::TrialMinutes, GetParam().minutes);
  SetSetting(&SettingsRecord::SetDefaultBlockPolicy, GetParam().blockPolicy);
  StartAndWaitListening();
  EXPECT_FALSE(Journaled(kListProfilesCommand));
  EXPECT_EQ(GetParam().blockPolicy != 0, Journaled(kBlockPolicy));
  EXPECT_FALSE(TrialRunning());
  for (const std::string& line : ServiceLines())
    EXPECT_EQ(std::string::npos, line.find("Trial")) << line;

  ASSERT_NO_FATAL_FAILURE(AdvanceAndWaitForTurn(1440 * 60, "10.20.0.5"));
  EXPECT_EQ(0, CountLines(kEndLine));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoTrialTest,
                         ::testing::Values(NoTrialCase{"off", 0, 1},
                                           NoTrialCase{"nothing_to_undo", 5, 0}),
                         CaseName());

struct RefusalCase {
  const char* name;
  uint32_t exitCode;
  const char* out;
};

class RecordingFailureTest : public TrialStartTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

// Without a record there is no way back: the Start blocks nothing, says why,
// and still makes the knock rules and listens.
TEST_P(RecordingFailureTest, NoBaselineAndARefusalLine) {
  firewall_.Script("Get-NetFirewallProfile", GetParam().exitCode, GetParam().out);
  StartAndWaitListening();
  EXPECT_EQ(1, CountLines(kRefusedLine));
  EXPECT_EQ(0, CountLines(kStartLine));
  EXPECT_FALSE(Journaled(kBlockPolicy));
  EXPECT_FALSE(Journaled("netsh advfirewall set allprofiles state on"));
  EXPECT_FALSE(Journaled(kStrict));
  EXPECT_TRUE(Journaled("netsh advfirewall firewall add rule name=\"Daderi_KNOCK_UDP_" +
                        std::to_string(port_) + "\" dir=in action=allow protocol=UDP localport=" +
                        std::to_string(port_) + " profile=any enable=yes"));
  ExpectProfilesAsSeeded();
  EXPECT_FALSE(TrialRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingFailureTest,
    ::testing::Values(
        RefusalCase{"tool_fails", 1, ""},
        RefusalCase{"translated", 0,
                    "Dom\xc3\xa4ne 1 Blockieren Zulassen\r\nPrivat 1 Blockieren Zulassen\r\n"
                    "\xc3\x96"
                    "ffentlich 1 Blockieren Zulassen\r\n"},
        RefusalCase{"profile_missing", 0, "Domain 1 Block Allow\r\nPrivate 1 Block Allow\r\n"}),
    CaseName());

// A second Start while the trial is still open must not take the locked-down
// firewall for the state to go back to.
TEST_F(TrialStartTest, RestartDuringTheTrialKeepsTheFirstRecord) {
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  StopKnockService();
  ASSERT_TRUE(WaitForWorkers(0, 30000));
  log_.Clear();
  firewall_.ClearJournal();
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  EXPECT_FALSE(Journaled(kListProfilesCommand));

  ASSERT_NO_FATAL_FAILURE(AdvanceAndWaitForTurn(300, "10.20.0.6"));
  EXPECT_EQ(1, CountLines(kEndLine));
  ExpectProfilesAsSeeded();
}

// A restart of the service or a reboot during the trial must not lose the way
// back: the next Start takes over the record the earlier process left, instead
// of recording the firewall that process locked down.
TEST_F(TrialStartTest, RecordLeftByAnEarlierProcessIsTakenOver) {
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  StopKnockService();
  ASSERT_TRUE(WaitForWorkers(0, 30000));
  ForgetTrial();  // what the process that ended knew is gone; the file stays
  ASSERT_TRUE(FileExists(trialRecordPath));
  log_.Clear();
  firewall_.ClearJournal();
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  EXPECT_FALSE(Journaled(kListProfilesCommand));
  EXPECT_EQ(1, CountLines("Trial record of an earlier start found: the firewall goes back to how "
                          "it was before that start."));

  ASSERT_NO_FATAL_FAILURE(AdvanceAndWaitForTurn(300, "10.20.0.7"));
  EXPECT_EQ(1, CountLines(kEndLine));
  ExpectProfilesAsSeeded();
  EXPECT_FALSE(FileExists(trialRecordPath));
}

// Once confirmed, the record is of no use any more.
TEST_F(TrialStartTest, ConfirmationRemovesTheRecord) {
  StartAndWaitListening();
  ASSERT_TRUE(log_.WaitFor(kStartLine));
  EXPECT_TRUE(FileExists(trialRecordPath));
  KnockSender a(LoopbackSource(42));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Trial confirmed by " + a.seen() + "."));
  EXPECT_FALSE(FileExists(trialRecordPath));
}

}  // namespace
