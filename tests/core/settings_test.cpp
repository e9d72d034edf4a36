/*
 * Checks the shared settings record. SnapshotSettings hands out a copy, CommitSettings replaces
 * the record, and ResetSettings restores the defaults. LoadSettings and SaveSettings move the
 * record to and from the INI file named by iniFilePath. Each test first creates a DataFilesInTemp,
 * under which a snapshot gives the defaults and the INI path lies in a temporary directory. The
 * tests show that loading starts from the defaults and takes values as written, that saving keeps
 * unknown content and the places of known keys, and that a save followed by a load gives back what
 * was saved.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compat.h"
#include "data_files.h"
#include "ini_file.h"
#include "test_support.h"

namespace {

TEST(ResetSettings, PutsEveryDefaultInPlace) {
  DataFilesInTemp files;
  SettingsRecord s = SnapshotSettings();
  s.Port = 1;
  s.TTL = 2;
  strcpy(s.Password, "x");
  s.TrialMinutes = 30;
  CopyText(s.AdmitPorts, sizeof s.AdmitPorts, "rdp");
  // Committing changed values first shows that ResetSettings overwrites them instead of leaving
  // them in place.
  CommitSettings(s);
  ResetSettings();
  s = SnapshotSettings();
  EXPECT_EQ(45678, s.Port);
  EXPECT_STREQ("BilOksjSgvAfxnTmlifqEkmwXugfvokMqed_2564_23_87", s.Password);
  EXPECT_STREQ("ZysnSyrYeptt_RmrGzxeJibTmkwSrbjvaAqkeceCmifazDmfi_6573_65_76", s.ClosePassword);
  EXPECT_EQ(1800, s.TTL);
  EXPECT_EQ(10, s.MaxFailPerMinute);
  EXPECT_EQ(300, s.FailBlockSeconds);
  EXPECT_EQ(1, s.AllowICMPv4);
  EXPECT_EQ(1, s.SetDefaultBlockPolicy);
  EXPECT_EQ(0, s.StrictDisableOldInboundRules);
  EXPECT_EQ(64, s.LogMaxMB);
  EXPECT_EQ(60, s.KnockWindowSeconds);
  EXPECT_EQ(0, s.RequireSignedKnocks);
  EXPECT_EQ(0, s.TrialMinutes) << "a trial is off unless asked for";
  EXPECT_STREQ("", s.AdmitPorts) << "an admission opens every port unless asked otherwise";
}

// The UI thread rewrites Settings (Save Config) while the worker reads it: a
// reader must see either the old record or the new one, never a mixture.
TEST(SettingsSharing, ReaderNeverSeesATornRecord) {
  DataFilesInTemp files;
  SettingsRecord a = SnapshotSettings();
  SettingsRecord b = a;
  a.Port = 1111;
  a.TTL = 1111;
  // The password is filled to all 255 characters before its terminator. A copy caught halfway
  // would then mix this long password with the other record's short one, or with its Port or TTL.
  memset(a.Password, 'a', 255);
  a.Password[255] = '\0';
  b.Port = 2222;
  b.TTL = 2222;
  CopyText(b.Password, sizeof b.Password, "b-short-password");
  CommitSettings(a);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    while (!done) {
      SettingsRecord seen = SnapshotSettings();
      bool isA = seen.Port == 1111 && seen.TTL == 1111 && strcmp(seen.Password, a.Password) == 0;
      bool isB = seen.Port == 2222 && seen.TTL == 2222 && strcmp(seen.Password, b.Password) == 0;
      if (!isA && !isB) ++torn;
      ++reads;
    }
  });
  // 20000 commits alternate between the two records while the reader checks each snapshot against
  // both.
  for (int i = 0; i < 20000; ++i) CommitSettings(i % 2 ? a : b);
  // Let the reader overlap at least a few writes before it stops (bounded).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // If the reader was slow to start, more commit pairs run until it has read 100 times or 10
  // seconds have passed, so the test cannot hang.
  while (reads < 100 && std::chrono::steady_clock::now() < deadline) {
    CommitSettings(a);
    CommitSettings(b);
  }
  done = true;
  reader.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_GE(reads.load(), 100);
}

// ---- the INI file ----

SettingsRecord DefaultSettings() {
  // Under a fresh DataFilesInTemp the shared record holds the defaults, so this snapshot serves as
  // the expected default record.
  DataFilesInTemp files;
  return SnapshotSettings();
}

// Compares strings by content up to their terminator, so bytes after it do not matter.
void ExpectSameSettings(const SettingsRecord& expected, const SettingsRecord& actual) {
  EXPECT_EQ(expected.Port, actual.Port);
  EXPECT_STREQ(expected.Password, actual.Password);
  EXPECT_STREQ(expected.ClosePassword, actual.ClosePassword);
  EXPECT_EQ(expected.TTL, actual.TTL);
  EXPECT_EQ(expected.MaxFailPerMinute, actual.MaxFailPerMinute);
  EXPECT_EQ(expected.FailBlockSeconds, actual.FailBlockSeconds);
  EXPECT_EQ(expected.AllowICMPv4, actual.AllowICMPv4);
  EXPECT_EQ(expected.SetDefaultBlockPolicy, actual.SetDefaultBlockPolicy);
  EXPECT_EQ(expected.StrictDisableOldInboundRules, actual.StrictDisableOldInboundRules);
  EXPECT_EQ(expected.LogMaxMB, actual.LogMaxMB);
  EXPECT_EQ(expected.KnockWindowSeconds, actual.KnockWindowSeconds);
  EXPECT_EQ(expected.RequireSignedKnocks, actual.RequireSignedKnocks);
  EXPECT_STREQ(expected.AdmitPorts, actual.AdmitPorts);
}

struct LoadCase {
  const char* name;
  std::optional<std::string> ini;  // none: there is no INI file
  void (*change)(SettingsRecord&);  // what loading changes from the defaults
};

// 300 characters is more than Password holds, so the case expects the value cut by CopyText to the
// member's size.
const std::string kPassword300 = std::string(200, 'a') + std::string(100, 'b');

// In NoNumbers, " 12x" gives 12 from its leading digits, "abc" and "-" give 0, and an empty
// FailBlockSeconds keeps its default. In EveryKeyAnyCaseAndOrder, Port=1 under [Other] is ignored,
// while section and key names match in any case. Garbage is 26 bytes including a NUL and changes
// nothing.
const LoadCase kLoadCases[] = {
    {"NoFile", std::nullopt, [](SettingsRecord&) {}},
    {"EmptyFile", "", [](SettingsRecord&) {}},
    {"OnlyTTL", "[Auth]\r\nTTL=60\r\n", [](SettingsRecord& s) { s.TTL = 60; }},
    {"ValuesTakenAsTheyStand", "[Auth]\r\nPort=0\r\nTTL=-5\r\nAllowICMPv4=7\r\n",
     [](SettingsRecord& s) {
       s.Port = 0;
       s.TTL = -5;
       s.AllowICMPv4 = 7;
     }},
    {"EmptyPassword", "[Auth]\r\nPassword=\r\n", [](SettingsRecord& s) { s.Password[0] = '\0'; }},
    {"LongPasswordCutTo255", "[Auth]\r\nPassword=" + kPassword300 + "\r\n",
     [](SettingsRecord& s) { CopyText(s.Password, sizeof s.Password, kPassword300.c_str()); }},
    {"NoNumbers", "[Auth]\r\nTTL=abc\r\nPort= 12x\r\nFailBlockSeconds=\r\nMaxFailPerMinute=-\r\n",
     [](SettingsRecord& s) {
       s.TTL = 0;
       s.Port = 12;
       s.MaxFailPerMinute = 0;
     }},
    {"EveryKeyAnyCaseAndOrder",
     "[Other]\r\nPort=1\r\n[auth]\r\nlogmaxmb=0\r\nstrictdisableoldinboundrules=1\r\nSETDEFAULTBLOCKPOLICY=0\r\n"
     "AllowICMPv4=0\r\nFailBlockSeconds=60\r\nMaxFailPerMinute=3\r\nTTL=90\r\n"
     "ClosePassword=close me\r\nPassword=open me\r\nPort=4000\r\n"
     "requiresignedknocks=1\r\nKnockWindowSeconds=120\r\n",
     [](SettingsRecord& s) {
       s.Port = 4000;
       CopyText(s.Password, sizeof s.Password, "open me");
       CopyText(s.ClosePassword, sizeof s.ClosePassword, "close me");
       s.TTL = 90;
       s.MaxFailPerMinute = 3;
       s.FailBlockSeconds = 60;
       s.AllowICMPv4 = 0;
       s.SetDefaultBlockPolicy = 0;
       s.StrictDisableOldInboundRules = 1;
       s.LogMaxMB = 0;
       s.KnockWindowSeconds = 120;
       s.RequireSignedKnocks = 1;
     }},
    {"AdmitPortsAsWritten", "[Auth]\r\nAdmitPorts=tcp/3389, udp/3389 ,ssh\r\n",
     [](SettingsRecord& s) { CopyText(s.AdmitPorts, sizeof s.AdmitPorts, "tcp/3389, udp/3389 ,ssh"); }},
    // Read as any INI value is: the blanks at both ends go. The list is
    // checked where it is used, so nothing here refuses it.
    {"AdmitPortsBlanksAtTheEndsAndNoList", "[Auth]\r\nAdmitPorts=  rdp, telnet \t\r\n",
     [](SettingsRecord& s) { CopyText(s.AdmitPorts, sizeof s.AdmitPorts, "rdp, telnet"); }},
    {"Garbage", std::string("\x00\xff[[Auth]]=\r\n==\x1a\n[Auth\nTTL", 26), [](SettingsRecord&) {}},
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class LoadSettingsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettingsTest, DefaultsThenWhatTheFileHolds) {
  const LoadCase& c = GetParam();
  SettingsRecord expected = DefaultSettings();
  c.change(expected);
  DataFilesInTemp files;
  // With no INI text the file is never written, so NoFile loads with the file absent.
  if (c.ini) WriteFileBytes(iniFilePath, *c.ini);
  // Loading starts from the defaults, not from what is in memory.
  SettingsRecord stale = SnapshotSettings();
  stale.Port = 1;
  stale.StrictDisableOldInboundRules = 1;
  CopyText(stale.ClosePassword, sizeof stale.ClosePassword, "stale");
  // This record differs from the defaults, so a key the file lacks must come back as its default,
  // not as 1 or "stale"; that shows LoadSettings resets before reading.
  CommitSettings(stale);

  LoadSettings();

  ExpectSameSettings(expected, SnapshotSettings());
  // Loading only reads: an existing file keeps its exact bytes, and a missing file is not created.
  if (c.ini) {
    EXPECT_EQ(*c.ini, ReadFileBytes(iniFilePath));
  } else {
    EXPECT_FALSE(FileExists(iniFilePath)) << "loading created the file";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadSettingsTest, ::testing::ValuesIn(kLoadCases), CaseName());

class SaveSettingsTest : public ::testing::Test {
 protected:
  DataFilesInTemp files;
  LogCapture pane;

  // Saving logs this one line with the INI path, whether or not the write succeeded.
  std::vector<std::string> SavedLine() const {
    return {std::string("Config saved: ") + iniFilePath};
  }
};

TEST_F(SaveSettingsTest, FreshDirectoryGetsEveryKeyInOrder) {
  // With no file present, every known key is written under [Auth] in a fixed order, with CRLF line
  // ends.
  SaveSettings();
  EXPECT_EQ(
      "[Auth]\r\n"
      "Port=45678\r\n"
      "Password=BilOksjSgvAfxnTmlifqEkmwXugfvokMqed_2564_23_87\r\n"
      "ClosePassword=ZysnSyrYeptt_RmrGzxeJibTmkwSrbjvaAqkeceCmifazDmfi_6573_65_76\r\n"
      "TTL=1800\r\n"
      "MaxFailPerMinute=10\r\n"
      "FailBlockSeconds=300\r\n"
      "AllowICMPv4=1\r\n"
      "SetDefaultBlockPolicy=1\r\n"
      "StrictDisableOldInboundRules=0\r\n"
      "LogMaxMB=64\r\n"
      "KnockWindowSeconds=60\r\n"
      "RequireSignedKnocks=0\r\n"
      "RequireKnockAddress=0\r\n"
      "TrialMinutes=0\r\n"
      "AdmitIPv6Prefix=64\r\n"
      "AdmitPorts=\r\n",
      ReadFileBytes(iniFilePath));
  EXPECT_EQ(SavedLine(), pane.Messages());
}

TEST_F(SaveSettingsTest, KeepsUnknownKeysAndSectionsAndThePlaceOfKnownKeys) {
  WriteFileBytes(iniFilePath,
                 "; written by hand\r\n[Other]\r\nX=1\r\n"
                 "[Auth]\r\nTTL=60\r\nExtra=e\r\n"
                 "[Tail]\r\nY=2\r\n");
  SettingsRecord s = SnapshotSettings();
  s.Port = 0;
  s.TTL = -5;
  CommitSettings(s);
  SaveSettings();
  // Known keys already in the file keep their line and get the new value, and the unknown key
  // Extra and the other sections stay. The missing known keys follow in the fixed order at the end
  // of [Auth], before [Tail].
  EXPECT_EQ(
      "; written by hand\r\n[Other]\r\nX=1\r\n"
      "[Auth]\r\n"
      "TTL=-5\r\n"
      "Extra=e\r\n"
      "Port=0\r\n"
      "Password=BilOksjSgvAfxnTmlifqEkmwXugfvokMqed_2564_23_87\r\n"
      "ClosePassword=ZysnSyrYeptt_RmrGzxeJibTmkwSrbjvaAqkeceCmifazDmfi_6573_65_76\r\n"
      "MaxFailPerMinute=10\r\n"
      "FailBlockSeconds=300\r\n"
      "AllowICMPv4=1\r\n"
      "SetDefaultBlockPolicy=1\r\n"
      "StrictDisableOldInboundRules=0\r\n"
      "LogMaxMB=64\r\n"
      "KnockWindowSeconds=60\r\n"
      "RequireSignedKnocks=0\r\n"
      "RequireKnockAddress=0\r\n"
      "TrialMinutes=0\r\n"
      "AdmitIPv6Prefix=64\r\n"
      "AdmitPorts=\r\n"
      "[Tail]\r\nY=2\r\n",
      ReadFileBytes(iniFilePath));
}

TEST_F(SaveSettingsTest, ReadOnlyFileStaysUnchangedAndTheLineIsStillLogged) {
  const std::string before = "[Auth]\r\nPort=1\r\n";
  WriteFileBytes(iniFilePath, before);
  ASSERT_TRUE(MakeReadOnly(iniFilePath));
  SettingsRecord s = SnapshotSettings();
  s.Port = 2;
  CommitSettings(s);
  // The write fails on the read-only file, yet the same log line appears and the record in memory
  // keeps the new Port.
  SaveSettings();
  EXPECT_EQ(before, ReadFileBytes(iniFilePath));
  EXPECT_EQ(SavedLine(), pane.Messages());
  EXPECT_EQ(2, SnapshotSettings().Port) << "the settings in memory keep their values";
}

TEST_F(SaveSettingsTest, UnwritableDirectoryIsNoFailureToTheCaller) {
  std::string missing = files.dir().File("missing") + "/Daderi.ini";
  // Points the INI path into a directory that does not exist, so the save cannot create the file.
  CopyText(iniFilePath, sizeof iniFilePath, missing.c_str());
  SaveSettings();
  EXPECT_FALSE(FileExists(missing));
  EXPECT_EQ(SavedLine(), pane.Messages());
}

// What Save Config stores is what the next start loads, whatever the operator
// typed: blanks at either end and quotes around a password are kept.
struct RoundTripCase {
  const char* name;
  std::string password;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class SettingsRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SettingsRoundTripTest, SaveThenLoadGivesTheSameSettings) {
  DataFilesInTemp files;
  // Out-of-bounds values such as Port 0 and LogMaxMB 9999 are saved and loaded as they stand,
  // since neither step applies bounds.
  SettingsRecord saved = SnapshotSettings();
  saved.Port = 0;
  saved.TTL = -5;
  saved.AllowICMPv4 = 7;
  saved.LogMaxMB = 9999;
  CopyText(saved.Password, sizeof saved.Password, GetParam().password.c_str());
  // The close password is the open one with a leading x, so the two differ while both carry the
  // same blanks and quotes.
  std::string close = "x" + GetParam().password;
  CopyText(saved.ClosePassword, sizeof saved.ClosePassword, close.c_str());
  CommitSettings(saved);
  SaveSettings();
  // Resetting between save and load means every value checked can only have come from the file.
  ResetSettings();
  LoadSettings();
  ExpectSameSettings(saved, SnapshotSettings());
}

// Blanks and quotes at either end must survive, although loading an INI value trims blanks at its
// ends. Longest fills all 255 characters before the terminator.
INSTANTIATE_TEST_SUITE_P(
    Passwords, SettingsRoundTripTest,
    ::testing::Values(RoundTripCase{"Plain", "open sesame"},
                      RoundTripCase{"Empty", ""},
                      RoundTripCase{"LeadingBlanks", "  \tsecret"},
                      RoundTripCase{"TrailingBlanks", "secret  "},
                      RoundTripCase{"OnlyBlanks", "   "},
                      RoundTripCase{"DoubleQuoted", "\"secret\""},
                      RoundTripCase{"SingleQuoted", "'secret'"},
                      RoundTripCase{"OneQuote", "\""},
                      RoundTripCase{"IniSyntax", "[Auth]=;#x\"'"},
                      RoundTripCase{"Longest", std::string(255, 'q')},
                      RoundTripCase{"LongestWithBlank", " " + std::string(254, 'q')}),
    CaseName());

// The list the operator wrote comes back as written, blanks and commas and
// all, and stands in the INI file as a plain value whenever it can.
struct AdmitPortsCase {
  const char* name;
  std::string ports;
  std::string line;  // its line in the INI file
};

void PrintTo(const AdmitPortsCase& c, std::ostream* out) { *out << c.name; }

class AdmitPortsRoundTripTest : public ::testing::TestWithParam<AdmitPortsCase> {};

TEST_P(AdmitPortsRoundTripTest, SaveThenLoadGivesTheSameList) {
  DataFilesInTemp files;
  SettingsRecord saved = SnapshotSettings();
  // Longest is 254 commas and an x, 255 characters in all, and is not a list ParsePortList
  // accepts; saving and loading do not check it.
  CopyText(saved.AdmitPorts, sizeof saved.AdmitPorts, GetParam().ports.c_str());
  CommitSettings(saved);
  SaveSettings();
  std::string ini = ReadFileBytes(iniFilePath);
  // A list with blanks at either end is stored in double quotes so that loading does not trim
  // them. The other lists are stored as plain values.
  EXPECT_NE(std::string::npos, ini.find("\r\n" + GetParam().line + "\r\n")) << ini;
  ResetSettings();
  LoadSettings();
  EXPECT_EQ(GetParam().ports, SnapshotSettings().AdmitPorts);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AdmitPortsRoundTripTest,
    ::testing::Values(AdmitPortsCase{"Empty", "", "AdmitPorts="},
                      AdmitPortsCase{"Plain", "tcp/3389,udp/3389,tcp/22",
                                     "AdmitPorts=tcp/3389,udp/3389,tcp/22"},
                      AdmitPortsCase{"BlanksInside", "rdp, ssh ,winrm", "AdmitPorts=rdp, ssh ,winrm"},
                      AdmitPortsCase{"BlanksAtTheEnds", "  rdp , tcp/22 ",
                                     "AdmitPorts=\"  rdp , tcp/22 \""},
                      AdmitPortsCase{"TrailingComma", "ssh,", "AdmitPorts=ssh,"},
                      AdmitPortsCase{"Longest", std::string(254, ',') + "x",
                                     "AdmitPorts=" + std::string(254, ',') + "x"}),
    CaseName());

}  // namespace
