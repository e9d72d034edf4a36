#include "knock_service_fixture.h"

#include <algorithm>

#include "compat.h"
#include "failed_knock_log.h"
#include "failure_limiter.h"
#include "knock_run.h"
#include "knock_keys.h"
#include "knock_service.h"
#include "settings.h"
#include "socket_shim.h"
#include "whitelist.h"

const char kOpenPassword[] = "open-sesame-0123456789";
const char kClosePassword[] = "close-sesame-0123456789";

void KnockServiceTest::SetUpTestSuite() { ASSERT_TRUE(StartSocketLayer()); }
void KnockServiceTest::TearDownTestSuite() { StopSocketLayer(); }

void KnockServiceTest::SetUp() {
  // The base is static, so it carries over between tests in one program: the first SetUp sets base
  // plus 1000000, the second base plus 2000000, and so on.
  static TimeValue nextBase = 1700000000;
  nextBase += 1000000;
  clock_.Set(nextBase);
  ClearFailTable();
  ClearWhitelist();
  ResetFailedKnockLog();
  ClearReplayCache();
  log_.Clear();
  port_ = FreeUdpPort();
  ASSERT_NE(0, port_);
  // Settings are changed on a snapshot and committed whole, so every field not set here keeps its
  // current value.
  SettingsRecord s = SnapshotSettings();
  s.Port = port_;
  CopyText(s.Password, sizeof s.Password, kOpenPassword);
  CopyText(s.ClosePassword, sizeof s.ClosePassword, kClosePassword);
  CommitSettings(s);
}

void KnockServiceTest::TearDown() {
  firewall_.Release();
  StopKnockService();
  EXPECT_TRUE(WaitForWorkers(0, 30000)) << "a worker did not end";
  ClearWhitelist();
}

void KnockServiceTest::StartAndWaitListening() {
  StartKnockService();
  ASSERT_TRUE(log_.WaitFor(ListeningLine())) << "the service did not start listening";
}

std::string KnockServiceTest::ListeningLine() const {
  return "UDP auth server listening on port " + std::to_string(port_);
}

// A pointer to member lets one helper serve any int32_t field, with the same snapshot-and-commit
// as SetUp.
void KnockServiceTest::SetSetting(int32_t SettingsRecord::*field, int32_t value) {
  SettingsRecord s = SnapshotSettings();
  s.*field = value;
  CommitSettings(s);
}

std::string KnockServiceTest::ServiceText() const {
  std::string text;
  for (const std::string& line : ServiceLines()) text += line + "\n";
  return text;
}

std::vector<std::string> KnockServiceTest::ServiceLines() const {
  std::vector<std::string> lines;
  for (const std::string& m : log_.Messages())
    if (m.compare(0, 3, "CMD") != 0 && m.compare(0, 20, "CreateProcess failed") != 0)
      lines.push_back(m);
  return lines;
}

// Each search starts just past the previous match, so a repeated entry in want needs a repeated
// line: want {A, B} passes on lines A, C, B and fails on B, A.
bool KnockServiceTest::LinesInOrder(const std::vector<std::string>& want) const {
  std::vector<std::string> lines = ServiceLines();
  auto at = lines.begin();
  for (const std::string& w : want) {
    at = std::find(at, lines.end(), w);
    if (at == lines.end()) return false;
    ++at;
  }
  return true;
}

int KnockServiceTest::CountLines(const std::string& text) const {
  std::vector<std::string> lines = log_.Messages();
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

std::vector<std::string> KnockServiceTest::WhitelistAddresses() const {
  std::vector<std::string> addresses;
  for (const WhitelistEntry& e : WhitelistSnapshot()) addresses.push_back(e.ip);
  return addresses;
}

std::vector<std::string> KnockServiceTest::AllowRulesOf(const std::string& address) const {
  std::string suffix = address;
  for (char& c : suffix)
    if (c == '.' || c == ':' || c == '/') c = '_';
  std::vector<std::string> mine;
  for (const char* protocol : {"TCP", "UDP", "ICMPv4", "ICMPv6"}) mine.push_back(std::string("Daderi_ALLOW_") + protocol + "_" + suffix);
  std::vector<std::string> names;
  for (const std::string& name : firewall_.RuleNames())
    if (std::find(mine.begin(), mine.end(), name) != mine.end()) names.push_back(name);
  return names;
}
