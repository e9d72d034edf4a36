// The knock service through the window: refused starts, a knock from
// daderi-knock that shows in the whitelist view, the Close knock, and the
// close request while the service runs.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "socket_shim.h"

namespace {

const char kOpen[] = "knock-open-0123456789";
const char kClose[] = "knock-close-0123456789";

std::string Ini(int port, const char* open, const char* close, int strict, int ttl = 600) {
  return "[Auth]\r\nPort=" + std::to_string(port) + "\r\nPassword=" + open +
         "\r\nClosePassword=" + close + "\r\nTTL=" + std::to_string(ttl) +
         "\r\nAllowICMPv4=1\r\nSetDefaultBlockPolicy=1\r\nStrictDisableOldInboundRules=" +
         std::to_string(strict) + "\r\n";
}

class ServiceTest : public ProgramTest {
 protected:
  // Starts the service and waits until the knock port is bound.
  void StartService(int port) {
    Click(window(), kStartButtonId);
    ASSERT_TRUE(WaitForLog("UDP auth server listening on port " + std::to_string(port))) << LogText();
    ASSERT_TRUE(WaitUntil([&] { return Status().rfind("Status: RUNNING", 0) == 0; }));
  }

  // The number of log lines, then a refused Start: the box, and no new line.
  void ExpectRefusedStart(const std::string& boxText, int answer) {
    size_t before = LogMessages().size();
    Click(window(), kStartButtonId);
    MessageBoxView box = WaitForMessageBox(program().id());
    ASSERT_NE(nullptr, box.box);
    EXPECT_EQ("Devededaza", box.caption);
    EXPECT_EQ(boxText, box.text);
    Answer(box, answer);
    ASSERT_NO_FATAL_FAILURE(Sync());
    std::vector<std::string> log = LogMessages();
    ASSERT_EQ(before + 1, log.size());
    EXPECT_EQ("Manual cleanup finished.", log.back());
    EXPECT_TRUE(WaitUntil([&] { return Status().rfind("Status: STOPPED |", 0) == 0; })) << Status();
    EXPECT_EQ(nullptr, FindProcessWindow(program().id(), "#32770"));
  }

  // The view's first column is wide enough to draw text whole: its width in
  // the view's font and the margins a list view keeps around a cell's text.
  void ExpectFirstColumnFits(const std::string& text) {
    HWND list = Control(window(), kWhitelistViewId);
    std::vector<ListViewColumn> columns = ListViewColumns(program().handle(), list);
    ASSERT_FALSE(columns.empty());
    int needed = ListViewTextWidth(program().handle(), list, text);
    ASSERT_GT(needed, 0) << text;
    EXPECT_LE(needed + kCellMargins, columns[0].width) << text;
  }
  static constexpr int kCellMargins = 12;
};

TEST_F(ServiceTest, ShortOpenPasswordIsRefusedWithABoxAndNoLogLine) {
  WriteIni(Ini(29301, "fifteen-chars-x", kClose, 0));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ExpectRefusedStart("Open password must be at least 16 characters long.", IDOK);
}

// An empty Open field stands for the built-in password, which everybody
// knows: Start says so instead of opening the door with it.
TEST_F(ServiceTest, EmptyOpenPasswordBringsBackTheBuiltInOneAndIsRefused) {
  WriteIni(Ini(29306, "", kClose, 0));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ExpectRefusedStart(
      "The Open password is still the built-in one, which everybody who has this program "
      "knows.\r\n\r\nChoose an Open password of your own.",
      IDOK);
}

TEST_F(ServiceTest, StrictQuestionAnsweredNoLeavesTheServiceStopped) {
  WriteIni(Ini(29302, kOpen, kClose, 1));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ExpectRefusedStart(
      "STRICT mode will disable all existing inbound firewall rules.\r\nIf you are using Remote "
      "Desktop now, you may disconnect yourself.\r\n\r\nContinue?",
      IDNO);
}

TEST_F(ServiceTest, StartOptionPressesStartOnceTheWindowIsUp) {
  const int port = 29307;
  WriteIni(Ini(port, kOpen, kClose, 0));
  ASSERT_NO_FATAL_FAILURE(Launch("--start"));
  ASSERT_TRUE(WaitForLog("UDP auth server listening on port " + std::to_string(port))) << LogText();
  EXPECT_TRUE(WaitUntil([&] { return Status().rfind("Status: RUNNING", 0) == 0; })) << Status();
  EXPECT_EQ(1, CountLog("Daderi started."));
}

// With Strict on, --start asks the Strict question as the window always does.
TEST_F(ServiceTest, StartOptionAsksTheStrictQuestion) {
  WriteIni(Ini(29308, kOpen, kClose, 1));
  ASSERT_NO_FATAL_FAILURE(Launch("--start"));
  MessageBoxView box = WaitForMessageBox(program().id());
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(0u, box.text.find("STRICT mode will disable all existing inbound firewall rules."));
  Answer(box, IDNO);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(0, CountLog("Daderi started."));
  EXPECT_TRUE(WaitUntil([&] { return Status().rfind("Status: STOPPED |", 0) == 0; })) << Status();
}

TEST_F(ServiceTest, KnockShowsInTheViewAndCloseKnockRemovesIt) {
  const int port = 29303;
  WriteIni(Ini(port, kOpen, kClose, 0));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartService(port));

  ASSERT_EQ(0u, RunKnockClient(port, kOpen, false));
  ASSERT_TRUE(WaitForLog("OPEN AUTH OK: 127.0.0.1")) << LogText();
  ASSERT_TRUE(WaitForLog("Whitelist added: 127.0.0.1, TTL=600")) << LogText();
  // The next tick shows it: within two seconds of the grant.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return WhitelistRows().size() == 1 && Status().find("Whitelist: 1 ") != std::string::npos;
      },
      2000))
      << Status();
  std::vector<std::vector<std::string>> rows = WhitelistRows();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("127.0.0.1", rows[0][0]);
  EXPECT_EQ(19u, rows[0][1].size()) << rows[0][1];  // "YYYY-MM-DD hh:mm:ss"
  int left = atoi(rows[0][2].c_str());
  EXPECT_GE(left, 590);
  EXPECT_LE(left, 600);
  EXPECT_TRUE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
  EXPECT_TRUE(HasRule("Daderi_ALLOW_UDP_127_0_0_1"));
  Screenshot("admitted");

  ASSERT_EQ(0u, RunKnockClient(port, kClose, true));
  ASSERT_TRUE(WaitForLog("CLOSE AUTH OK: 127.0.0.1")) << LogText();
  ASSERT_TRUE(WaitForLog("Whitelist removed by close password: 127.0.0.1")) << LogText();
  EXPECT_TRUE(WaitUntil([&] {
    return WhitelistRows().empty() && Status().find("Whitelist: 0 ") != std::string::npos;
  }, 2000)) << Status();
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
}

// A team key's knock shows its key and ports in the view; a password's
// shows no key and every port.
TEST_F(ServiceTest, KeyKnockShowsItsKeyAndPortsInTheView) {
  const int port = 29313;
  WriteIni(Ini(port, kOpen, kClose, 0));
  ASSERT_EQ(0u, RunAction("--add-key alice --ports rdp --ttl 300")) << LogText();
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartService(port));

  ASSERT_EQ(0u, RunKnockClientWith(dir().path(), "--key-file alice.ddkey -4 127.0.0.1"));
  ASSERT_TRUE(WaitForLog("OPEN AUTH OK: 127.0.0.1 (key alice)")) << LogText();
  EXPECT_TRUE(WaitUntil([&] { return WhitelistRows().size() == 1; }, 2000)) << Status();
  std::vector<std::vector<std::string>> rows = WhitelistRows(5);
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("127.0.0.1", rows[0][0]);
  EXPECT_LE(atoi(rows[0][2].c_str()), 300);
  EXPECT_EQ("alice", rows[0][3]);
  EXPECT_EQ("tcp/3389,udp/3389", rows[0][4]);
  Screenshot("admitted-by-key");

  ASSERT_EQ(0u, RunKnockClient(port, kOpen, false));
  ASSERT_TRUE(WaitForLog("Whitelist refreshed: 127.0.0.1, TTL=600")) << LogText();
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::vector<std::vector<std::string>> now = WhitelistRows(5);
        return now.size() == 1 && now[0][3].empty() && now[0][4] == "all";
      },
      2000));
}

// A knock over IPv6 from ::1 (the client's -6) reaches the service's
// dual-stack socket and admits the /64 of ::1, which the view shows whole;
// the Close knock over IPv6 takes it away.
TEST_F(ServiceTest, IPv6KnockShowsInTheViewWholeAndCloseKnockRemovesIt) {
  const int port = 29309;
  WriteIni(Ini(port, kOpen, kClose, 0));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartService(port));
  EXPECT_EQ(0, CountLog("IPv6 not available: listening for IPv4 knocks only."));

  ASSERT_EQ(0u, RunKnockClient(port, kOpen, false, "-6 ::1"));
  ASSERT_TRUE(WaitForLog("OPEN AUTH OK: ::1")) << LogText();
  ASSERT_TRUE(WaitForLog("Whitelist added: ::/64, TTL=600")) << LogText();
  EXPECT_TRUE(WaitUntil([&] { return WhitelistRows().size() == 1; }, 2000)) << Status();
  std::vector<std::vector<std::string>> rows = WhitelistRows();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("::/64", rows[0][0]);
  ExpectFirstColumnFits(rows[0][0]);
  EXPECT_TRUE(HasRule("Daderi_ALLOW_TCP____64"));
  EXPECT_TRUE(HasRule("Daderi_ALLOW_UDP____64"));
  EXPECT_TRUE(HasRule("Daderi_ALLOW_ICMPv6____64"));
  Screenshot("admitted");

  ASSERT_EQ(0u, RunKnockClient(port, kClose, true, "-6 ::1"));
  ASSERT_TRUE(WaitForLog("Whitelist removed by close password: ::/64")) << LogText();
  EXPECT_TRUE(WaitUntil([&] { return WhitelistRows().empty(); }, 2000)) << Status();
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP____64"));
}

// Entries of both IPv6 kinds, restored from the whitelist file at Start,
// show their whole text in the view.
TEST_F(ServiceTest, RestoredIPv6EntriesShowWhole) {
  const int port = 29310;
  WriteIni(Ini(port, kOpen, kClose, 0));
  const std::vector<std::string> entries = {"2001:db8:85a3:1234::/64",
                                            "2001:db8:85a3:1234:5678:9abc:def0:1234", "::1",
                                            "2001:db8:dddd:bbbb:8888:eeee:dddd:bbbb"};
  std::string file;
  for (const std::string& entry : entries)
    file += entry + " " + std::to_string(static_cast<long long>(time(nullptr)) + 3600) + "\r\n";
  WriteFileBytes(dir().File("Daderi_whitelist.txt"), file);
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartService(port));
  EXPECT_TRUE(WaitUntil([&] { return WhitelistRows().size() == entries.size(); }, 5000))
      << LogText();
  std::vector<std::string> shown;
  for (const std::vector<std::string>& row : WhitelistRows()) {
    shown.push_back(row[0]);
    ExpectFirstColumnFits(row[0]);
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> want = entries;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, shown);
  Screenshot("restored");
}

TEST_F(ServiceTest, StartTwiceStopTwiceAndSaveWhileRunning) {
  const int port = 29304;
  WriteIni(Ini(port, kOpen, kClose, 0));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Click(window(), kStopButtonId);  // before any Start: nothing
  ASSERT_NO_FATAL_FAILURE(StartService(port));
  ASSERT_TRUE(SetControlText(window(), kPortEditId, "29399"));
  Click(window(), kStartButtonId);
  ASSERT_TRUE(WaitForLog("Already running.")) << LogText();
  // Save while running: the new port is in force and in the permanent rule,
  // the worker keeps the port it bound.
  Click(window(), kSaveConfigButtonId);
  ASSERT_TRUE(WaitForLog("Permanent UDP knock rule enabled: UDP 29399")) << LogText();
  EXPECT_TRUE(WaitUntil([&] {
    return Status().rfind("Status: RUNNING | UDP Port: 29399 |", 0) == 0;
  })) << Status();
  ASSERT_EQ(0u, RunKnockClient(port, kOpen, false));
  EXPECT_TRUE(WaitForLog("OPEN AUTH OK: 127.0.0.1"));

  Click(window(), kStopButtonId);
  ASSERT_TRUE(WaitForLog("Daderi stopped. Existing firewall allow rules are not automatically deleted.")) << LogText();
  Click(window(), kStopButtonId);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(1, CountLog("Stopping Daderi..."));
  EXPECT_EQ(1, CountLog("Daderi started."));
}

TEST_F(ServiceTest, CloseWhileRunningStopsFirstThenAsks) {
  const int port = 29305;
  WriteIni(Ini(port, kOpen, kClose, 0));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartService(port));

  RequestClose(window());
  MessageBoxView box = WaitForMessageBox(program().id());
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(0u, box.text.find("Exit program?"));
  // The service stopped before the question was asked.
  EXPECT_EQ(1, CountLog("Daderi stopped. Existing firewall allow rules are not automatically deleted."));
  Answer(box, IDNO);
  EXPECT_TRUE(WaitUntil([&] { return Status().rfind("Status: STOPPED", 0) == 0; })) << Status();
  EXPECT_TRUE(IsWindowVisible(window()));

  ASSERT_NO_FATAL_FAILURE(CloseAnsweringYes(box.box));
  EXPECT_EQ(1, CountLog("Stopping Daderi..."));
}

// The knock port is bound before the baseline: with the port taken, Start
// runs no firewall command at all, so inbound is not left blocked with
// nobody listening.
TEST_F(ServiceTest, StartWithTheKnockPortTakenRunsNoFirewallCommand) {
  const int port = 29306;
  WriteIni(Ini(port, kOpen, kClose, 0));
  ASSERT_TRUE(StartSocketLayer());
  ShimSocket holder = OpenUdpSocket();
  ASSERT_TRUE(BindUdpSocket(holder, kAnyAddress, port));
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(WaitForLog("Permanent UDP knock rule enabled: UDP " + std::to_string(port)));
  standin().ClearJournal();

  Click(window(), kStartButtonId);
  EXPECT_TRUE(WaitUntil([&] {
    return CountLogStartingWith("bind failed, port=" + std::to_string(port) + ", WSA error=") == 1;
  })) << LogText();
  ASSERT_NO_FATAL_FAILURE(Sync());
  CloseUdpSocket(holder);
  StopSocketLayer();
  EXPECT_TRUE(standin().Journal().empty());
  EXPECT_EQ(0, CountLog("UDP auth server listening on port " + std::to_string(port)));
  EXPECT_TRUE(WaitUntil([&] { return Status().rfind("Status: STOPPED |", 0) == 0; })) << Status();
}

}  // namespace
