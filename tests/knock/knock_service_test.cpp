#include "knock_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "compat.h"
#include "knock_run.h"
#include "knock_sender.h"
#include "knock_service_fixture.h"
#include "data_files.h"
#include "settings.h"
#include "settings_fields.h"

namespace {

const char kStoppedLine[] = "Daderi stopped. Existing firewall allow rules are not automatically deleted.";

struct StartCase {
  const char* name;
  std::string open;
  std::string close;
  int32_t strict;
  int answer;            // to the strict question, when asked
  const char* boxText;   // the one box shown, or null
  unsigned boxStyle;
  bool starts;
};

class StartChecksTest : public KnockServiceTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartChecksTest, RefusesOrStarts) {
  const StartCase& c = GetParam();
  SettingsRecord s = SnapshotSettings();
  CopyText(s.Password, sizeof s.Password, c.open.c_str());
  CopyText(s.ClosePassword, sizeof s.ClosePassword, c.close.c_str());
  s.StrictDisableOldInboundRules = c.strict;
  CommitSettings(s);
  operator_.Answer(c.answer);

  StartKnockService();

  std::vector<ScriptedOperator::Box> boxes = operator_.Shown();
  if (c.boxText == nullptr) {
    EXPECT_TRUE(boxes.empty());
  } else {
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(c.boxText, boxes[0].text);
    EXPECT_EQ(c.boxStyle, boxes[0].style);
  }
  if (c.starts) {
    EXPECT_TRUE(log_.WaitFor(ListeningLine()));
    EXPECT_TRUE(IsServiceRunning());
    EXPECT_EQ(1, CountLines("Daderi started."));
  } else {
    EXPECT_FALSE(IsServiceRunning());
    EXPECT_TRUE(log_.Messages().empty());
    EXPECT_TRUE(firewall_.Journal().empty());
  }
}

const unsigned kWarningOk = kBoxOk | kBoxIconWarning;
const unsigned kStrictStyle = kBoxYesNo | kBoxIconWarning;
// The texts of the boxes that more than one case shows.
const char kBuiltInOpenBox[] =
    "The Open password is still the built-in one, which everybody who has this program "
    "knows.\r\n\r\nChoose an Open password of your own.";
const char kBuiltInCloseBox[] =
    "The Close password is still a built-in one, which everybody who has this program "
    "knows.\r\n\r\nChoose a Close password of your own.";
const char kStrictBox[] =
    "STRICT mode will disable all existing inbound firewall rules.\r\n"
    "If you are using Remote Desktop now, you may disconnect yourself.\r\n\r\nContinue?";

INSTANTIATE_TEST_SUITE_P(
    Cases, StartChecksTest,
    ::testing::Values(
        StartCase{"open_15", std::string(15, 'o'), std::string(20, 'c'), 0, 0,
                  "Open password must be at least 16 characters long.", kWarningOk, false},
        StartCase{"open_16", std::string(16, 'o'), std::string(20, 'c'), 0, 0, nullptr, 0, true},
        StartCase{"both_10", std::string(10, 'o'), std::string(10, 'c'), 0, 0,
                  "Open password must be at least 16 characters long.", kWarningOk, false},
        StartCase{"close_15", std::string(20, 'o'), std::string(15, 'c'), 0, 0,
                  "Close password must be at least 16 characters long.", kWarningOk, false},
        StartCase{"equal_20", std::string(20, 'p'), std::string(20, 'p'), 0, 0,
                  "Open password and Close password must be different.", kWarningOk, false},
        StartCase{"differ_in_case", "Abcdefghijklmnopq", "abcdefghijklmnopq", 0, 0, nullptr, 0,
                  true},
        StartCase{"open_built_in", kDefaultOpenPassword, std::string(20, 'c'), 0, 0,
                  kBuiltInOpenBox, kWarningOk, false},
        StartCase{"close_built_in", std::string(20, 'o'), kDefaultClosePassword, 0, 0,
                  kBuiltInCloseBox, kWarningOk, false},
        StartCase{"close_empty_field_fallback", std::string(20, 'o'), kEmptyClosePasswordFallback,
                  0, 0, kBuiltInCloseBox, kWarningOk, false},
        StartCase{"both_built_in", kDefaultOpenPassword, kDefaultClosePassword, 0, 0,
                  kBuiltInOpenBox, kWarningOk, false},
        StartCase{"strict_no", std::string(20, 'o'), std::string(20, 'c'), 1, kAnswerNo,
                  kStrictBox, kStrictStyle, false},
        StartCase{"strict_yes", std::string(20, 'o'), std::string(20, 'c'), 1, kAnswerYes,
                  kStrictBox, kStrictStyle, true}),
    CaseName());

class ServiceControlTest : public KnockServiceTest {
 protected:
  // Starts a run whose bind fails because another socket holds the port, and
  // waits until that run has ended by itself; the port is free afterwards.
  void StartWithThePortHeld() {
    ShimSocket holder = OpenUdpSocket();
    ASSERT_TRUE(BindUdpSocket(holder, kAnyAddress, port_));
    StartKnockService();
    ASSERT_TRUE(WaitForWorkers(0, 30000));
    CloseUdpSocket(holder);
  }
};

TEST_F(ServiceControlTest, StopEndsTheRunWithItsLinesInOrderAndKeepsTheRules) {
  StartAndWaitListening();
  StopKnockService();

  EXPECT_FALSE(IsServiceRunning());
  EXPECT_TRUE(LinesInOrder({"Worker starting...", ListeningLine(), "Stopping Daderi...",
                            "Worker stopped.", kStoppedLine}));
  std::vector<std::string> rules = firewall_.RuleNames();
  EXPECT_NE(rules.end(), std::find(rules.begin(), rules.end(), "Devededaza_PERMANENT_KNOCK_UDP"));
  EXPECT_NE(rules.end(), std::find(rules.begin(), rules.end(),
                                   "Daderi_KNOCK_UDP_" + std::to_string(port_)));
}

TEST_F(ServiceControlTest, StopWhileStoppedLogsNothing) {
  StopKnockService();
  EXPECT_TRUE(log_.Messages().empty());
  StartAndWaitListening();
  StopKnockService();
  log_.Clear();
  StopKnockService();
  EXPECT_TRUE(log_.Messages().empty());
  EXPECT_FALSE(IsServiceRunning());
}

// The port is bound before the baseline: a taken port leaves the firewall
// untouched instead of blocked with nobody listening.
TEST_F(ServiceControlTest, BindFailureEndsTheRunByItselfThenStopAndStartWork) {
  StartWithThePortHeld();
  EXPECT_FALSE(IsServiceRunning());
  EXPECT_TRUE(firewall_.Journal().empty());
  std::string failure = "bind failed, port=" + std::to_string(port_) + ", WSA error=";
  // The worker's lines: "Worker starting..." and the failure, nothing else.
  // "Daderi started." comes from the other thread and may stand anywhere.
  std::vector<std::string> lines;
  for (const std::string& line : ServiceLines())
    if (line != "Daderi started.") lines.push_back(line);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("Worker starting...", lines[0]);
  EXPECT_EQ(0u, lines[1].find(failure)) << lines[1];
  EXPECT_NE(failure + "0", lines[1]);
  EXPECT_EQ(1, CountLines("Daderi started."));
  EXPECT_EQ(0, CountLines("Worker stopped."));

  log_.Clear();
  StopKnockService();
  EXPECT_EQ((std::vector<std::string>{"Stopping Daderi...", kStoppedLine}), log_.Messages());

  log_.Clear();
  StartAndWaitListening();
  EXPECT_TRUE(IsServiceRunning());
}

// The exit path lets go of a worker that ended by itself, and of nothing else.
TEST_F(ServiceControlTest, ReleaseEndedRunLetsGoOfAFinishedWorkerOnly) {
  StartAndWaitListening();
  ReleaseEndedRun();
  EXPECT_TRUE(IsServiceRunning());
  log_.Clear();
  StopKnockService();
  EXPECT_TRUE(LinesInOrder({"Stopping Daderi...", "Worker stopped.", kStoppedLine}));

  StartWithThePortHeld();
  log_.Clear();
  ReleaseEndedRun();
  StopKnockService();  // nothing is left to stop
  EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(ServiceControlTest, StartAfterARunEndedByItselfBeginsANewRun) {
  StartWithThePortHeld();
  log_.Clear();
  StartAndWaitListening();
  EXPECT_TRUE(IsServiceRunning());
  EXPECT_EQ(1, CountLines("Daderi started."));
  EXPECT_EQ(0, CountLines("Stopping Daderi..."));
}

// A worker stuck in a firewall command when its stop gives up is left to end
// by itself: the window waits no longer than the stop's 5000 ms, and the
// worker never clears, logs into or restores for the run begun after it.
TEST_F(ServiceControlTest, LeftBehindWorkerNeverDisturbsALaterRun) {
  const char kFirstBaselineCommand[] = "netsh advfirewall set allprofiles state on";
  WriteFileBytes(whitelistFilePath, "10.0.0.9 " + std::to_string(clock_.Now() + 600) + "\n");
  firewall_.Hold(kFirstBaselineCommand);
  StartKnockService();
  ASSERT_TRUE(log_.WaitFor(std::string("CMD: ") + kFirstBaselineCommand));

  auto begin = std::chrono::steady_clock::now();
  StopKnockService();
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begin);
  EXPECT_GE(waited.count(), 4900);
  EXPECT_LT(waited.count(), 7000) << "the stop must give up after 5000 ms";
  EXPECT_FALSE(IsServiceRunning());
  EXPECT_TRUE(LinesInOrder({"Stopping Daderi...", kStoppedLine}));

  log_.Clear();
  StartKnockService();
  ASSERT_TRUE(IsServiceRunning());
  firewall_.Release();
  // The new run binds the port only once the left-behind worker, which holds
  // it, has finished its firewall commands and ended.
  ASSERT_TRUE(log_.WaitFor(ListeningLine(), 60000)) << ServiceText();
  ASSERT_TRUE(WaitForWorkers(1, 30000)) << "the left-behind worker did not end";

  EXPECT_TRUE(IsServiceRunning());
  EXPECT_EQ(0, CountLines("Worker stopped."));
  EXPECT_EQ(1, CountLines(ListeningLine()));
  EXPECT_EQ(1, CountLines("Whitelist restored: 10.0.0.9"));
  KnockSender a(LoopbackSource(9));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800"));

  StopKnockService();
  EXPECT_TRUE(LinesInOrder({"Stopping Daderi...", "Worker stopped.", kStoppedLine}));
  EXPECT_EQ(1, CountLines("Worker stopped."));
  EXPECT_TRUE(WaitForWorkers(0, 30000));
}

// Left behind inside its baseline, a worker runs no firewall command after
// the one it is in: its bulk delete would take the later run's allow rules
// and knock rule with it.
TEST_F(ServiceControlTest, WorkerGivenUpInItsBaselineLeavesTheLaterRunsRules) {
  const char kStrictCommand[] = "set rule name=all dir=in new enable=no";
  const char kBulkDelete[] = "Remove-NetFirewallRule";
  WriteFileBytes(whitelistFilePath, "10.0.0.9 " + std::to_string(clock_.Now() + 600) + "\n");
  SettingsRecord s = SnapshotSettings();
  s.StrictDisableOldInboundRules = 1;
  CommitSettings(s);
  operator_.Answer(kAnswerYes);
  firewall_.Hold(kStrictCommand);
  StartKnockService();
  ASSERT_TRUE(firewall_.WaitUntilHeld(kStrictCommand));
  StopKnockService();

  s.StrictDisableOldInboundRules = 0;  // the later run's baseline passes the hold
  CommitSettings(s);
  StartAndWaitListening();
  const std::vector<std::string> allowRules = AllowRulesOf("10.0.0.9");
  ASSERT_EQ(3u, allowRules.size());
  firewall_.Release();
  ASSERT_TRUE(WaitForWorkers(1, 30000)) << [&] {
    std::string text = "the left-behind worker did not end; the log:\n" + ServiceText();
    text += "the firewall journal:\n";
    for (const std::string& command : firewall_.Journal()) text += command + "\n";
    return text;
  }();

  EXPECT_EQ(allowRules, AllowRulesOf("10.0.0.9"));
  std::vector<std::string> rules = firewall_.RuleNames();
  EXPECT_NE(rules.end(), std::find(rules.begin(), rules.end(),
                                   "Daderi_KNOCK_UDP_" + std::to_string(port_)));
  int bulkDeletes = 0;
  for (const std::string& command : firewall_.Journal())
    bulkDeletes += command.find(kBulkDelete) != std::string::npos;
  EXPECT_EQ(1, bulkDeletes) << "only the later run's baseline deletes rules";
  EXPECT_TRUE(IsServiceRunning());
}

}  // namespace
