// Save Config through the window: what the fields turn into in the INI file,
// the status line and the permanent knock rule.
#include "program_fixture.h"

namespace {

// One row of the Save Config test: the text typed into each edit field, the state of the two check
// boxes, and the INI bytes and status line expected after the save.
struct SaveCase {
  const char* name;
  // Typed as they stand through SetControlText, so a row can hold empty, out-of-range or
  // non-numeric text and still reach the program.
  const char *port, *open, *close, *ttl, *maxFail, *blockSec, *logMax;
  // Ticks kStrictCheckId; it shows up as StrictDisableOldInboundRules and as "Strict: ON/OFF" in
  // the status line.
  bool strict;
  // Ticks kSignedOnlyCheckId; it shows up as RequireSignedKnocks.
  bool signedOnly;
  // Compared byte for byte with IniBytes(), so the key order, the keys the form has no field for
  // and the CRLF line ends are all part of what is expected.
  const char* ini;     // the whole file afterwards
  const char* status;  // the status line from the next tick on
};

// gtest prints a parameter with this, so a failure names the row instead of dumping the whole INI
// text.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveConfigTest : public ProgramTest, public ::testing::WithParamInterface<SaveCase> {};

// Every control is filled before the single click, and each setter is asserted, so a missing
// control stops the test before anything is saved.
TEST_P(SaveConfigTest, WritesTheBoundedValues) {
  const SaveCase& c = GetParam();
  // A failed launch ends the test here, before window() is used.
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_TRUE(SetControlText(window(), kPortEditId, c.port));
  ASSERT_TRUE(SetControlText(window(), kOpenPasswordEditId, c.open));
  ASSERT_TRUE(SetControlText(window(), kClosePasswordEditId, c.close));
  ASSERT_TRUE(SetControlText(window(), kTtlEditId, c.ttl));
  ASSERT_TRUE(SetControlText(window(), kMaxFailEditId, c.maxFail));
  ASSERT_TRUE(SetControlText(window(), kBlockSecEditId, c.blockSec));
  ASSERT_TRUE(SetControlText(window(), kLogMaxEditId, c.logMax));
  ASSERT_TRUE(SetChecked(window(), kStrictCheckId, c.strict));
  ASSERT_TRUE(SetChecked(window(), kSignedOnlyCheckId, c.signedOnly));
  Click(window(), kSaveConfigButtonId);

  // The INI is read only after this log line appears, so the byte check cannot run ahead of the
  // write.
  ASSERT_TRUE(WaitForLog("Config saved: " + dir().File("Daderi.ini")));
  EXPECT_EQ(c.ini, IniBytes());
  // The status line is refreshed on a later tick, so it is polled; on failure the last text seen
  // is printed.
  EXPECT_TRUE(WaitUntil([&] { return Status() == c.status; })) << Status();
  // The field keeps what was typed; only Settings took the replacement.
  EXPECT_EQ(c.port, ControlText(window(), kPortEditId));
}

// Rejected text falls back to a default instead of being clamped: port 65536 and "abc" give 45678,
// not 65535; TTL 0 gives 1800; "abc" and 86401 seconds of blocking give 300; MaxFail 0 gives 10;
// LogMax 4097 gives 64, not 4096. "+5", LogMax 0 and TTL 86400 are kept. Empty passwords come out
// as the long values shown. The edge row keeps port 1, TTL 10, MaxFail 10000, blocking 10 and
// LogMax 4096. The status line shows the replaced port and TTL.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveConfigTest,
    ::testing::Values(
        SaveCase{"out_of_range_and_empty", "65536", "", "", "0", "+5", "abc", "4097", false, false,
                 "[Auth]\r\nPort=45678\r\nPassword=BilOksjSgvAfxnTmlifqEkmwXugfvokMqed_2564_23_87\r\n"
                 "ClosePassword=VmrZfdoMnjHtikIqpiakIrmfgojKbomgdCqopFfz_3127_89_62\r\n"
                 "TTL=1800\r\nMaxFailPerMinute=5\r\nFailBlockSeconds=300\r\nAllowICMPv4=1\r\n"
                 "SetDefaultBlockPolicy=1\r\nStrictDisableOldInboundRules=0\r\nLogMaxMB=64\r\n"
                 "KnockWindowSeconds=60\r\nRequireSignedKnocks=0\r\nRequireKnockAddress=0\r\nTrialMinutes=0\r\nAdmitIPv6Prefix=64\r\nAdmitPorts=\r\n",
                 "Status: STOPPED | UDP Port: 45678 | Whitelist: 0 | TTL: 1800 sec | Strict: OFF"},
        SaveCase{"text_and_zero", "abc", "open-sesame-0123", "close-sesame-0123", "86400", "0",
                 "86401", "0", true, true,
                 "[Auth]\r\nPort=45678\r\nPassword=open-sesame-0123\r\n"
                 "ClosePassword=close-sesame-0123\r\nTTL=86400\r\nMaxFailPerMinute=10\r\n"
                 "FailBlockSeconds=300\r\nAllowICMPv4=1\r\nSetDefaultBlockPolicy=1\r\n"
                 "StrictDisableOldInboundRules=1\r\nLogMaxMB=0\r\nKnockWindowSeconds=60\r\n"
                 "RequireSignedKnocks=1\r\nRequireKnockAddress=0\r\nTrialMinutes=0\r\nAdmitIPv6Prefix=64\r\nAdmitPorts=\r\n",
                 "Status: STOPPED | UDP Port: 45678 | Whitelist: 0 | TTL: 86400 sec | Strict: ON"},
        SaveCase{"edges_taken", "1", "o", "c", "10", "10000", "10", "4096", false, false,
                 "[Auth]\r\nPort=1\r\nPassword=o\r\nClosePassword=c\r\nTTL=10\r\n"
                 "MaxFailPerMinute=10000\r\nFailBlockSeconds=10\r\nAllowICMPv4=1\r\n"
                 "SetDefaultBlockPolicy=1\r\nStrictDisableOldInboundRules=0\r\nLogMaxMB=4096\r\n"
                 "KnockWindowSeconds=60\r\nRequireSignedKnocks=0\r\nRequireKnockAddress=0\r\nTrialMinutes=0\r\nAdmitIPv6Prefix=64\r\nAdmitPorts=\r\n",
                 "Status: STOPPED | UDP Port: 1 | Whitelist: 0 | TTL: 10 sec | Strict: OFF"}),
    CaseName());

// The switch that Save Config wrote is ticked again when the program starts.
TEST_F(ProgramTest, SignedKnocksOnlyIsLoadedIntoTheForm) {
  // Only RequireSignedKnocks is present. The Strict box staying clear shows that the two boxes are
  // read from separate keys, and that a missing StrictDisableOldInboundRules leaves Strict
  // unticked.
  WriteIni("[Auth]\r\nRequireSignedKnocks=1\r\n");
  ASSERT_NO_FATAL_FAILURE(Launch());
  EXPECT_TRUE(IsChecked(window(), kSignedOnlyCheckId));
  EXPECT_FALSE(IsChecked(window(), kStrictCheckId));
}

TEST_F(ProgramTest, SaveConfigRecreatesThePermanentRuleForTheNewPort) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  // The rule for the default port must exist before the change, so the log search below starts
  // from a known state.
  ASSERT_TRUE(WaitForLog("Permanent UDP knock rule enabled: UDP 45678"));
  ASSERT_TRUE(SetControlText(window(), kPortEditId, "47123"));
  Click(window(), kSaveConfigButtonId);
  ASSERT_TRUE(WaitForLog("Permanent UDP knock rule enabled: UDP 47123"));
  std::vector<std::string> log = LogMessages();
  // Finds the first "Config saved: " message; rfind with position 0 is a prefix test.
  size_t saved = 0;
  while (saved < log.size() && log[saved].rfind("Config saved: ", 0) != 0) saved++;
  // Guards the read of log[saved + 1], and also fails when no save line was found, since saved
  // then equals log.size().
  ASSERT_LT(saved + 1, log.size());
  // The message right after the save must begin with the netsh delete of the rule by its fixed
  // name. The name does not carry the port, so this delete removes the rule made for 45678.
  EXPECT_EQ(0u, log[saved + 1].find("CMD: netsh advfirewall firewall delete rule "
                                    "name=\"Devededaza_PERMANENT_KNOCK_UDP\""));
}

}  // namespace
