/*
 * Tests how the settings form and the settings record work together, inside one process. The
 * fixture loads kIni, and the first case checks that the form shows those values unchanged.
 * ReadSettingsFromForm is then exercised field by field: bounds, fallback values, password copying
 * and cutting, and check boxes read as 0 or 1. Each reading case first calls FillValid, so a
 * fallback can only come from the field under test. The last cases check that typing or EN_CHANGE
 * alone commits nothing, and that SetFieldInt writes plain decimal text.
 */
#include "settings_form.h"

#include <string>

#include "settings.h"
#include "window_in_process.h"

namespace {

// Port 70000, TTL 0, FailBlockSeconds -4 and LogMaxMB -3 all lie outside the bounds the reader
// applies, so the fill case can tell shown values from clamped ones. SetDefaultBlockPolicy=2
// checks that a nonzero value other than 1 still shows as checked.
const char kIni[] =
    "[Auth]\r\nPort=70000\r\nPassword=  open with blanks  \r\nClosePassword=close-0123456789ab\r\n"
    "TTL=0\r\nMaxFailPerMinute=3\r\nFailBlockSeconds=-4\r\nAllowICMPv4=0\r\n"
    "SetDefaultBlockPolicy=2\r\nStrictDisableOldInboundRules=1\r\nLogMaxMB=-3\r\n"
    "RequireSignedKnocks=1\r\n";

// Overrides InitialIni so that every case starts from kIni rather than from defaults.
class SettingsFormTest : public WindowInProcess {
 protected:
  std::string InitialIni() const override { return kIni; }

  // Puts a valid text into every field, so one case changes only its own.
  void FillValid() {
    SetWindowTextA(portEdit, "40000");
    SetWindowTextA(openPasswordEdit, "open-password-0123");
    SetWindowTextA(closePasswordEdit, "close-password-0123");
    SetWindowTextA(ttlEdit, "600");
    SetWindowTextA(maxFailEdit, "5");
    SetWindowTextA(blockSecEdit, "120");
    SetWindowTextA(logMaxEdit, "64");
  }
};

// The INI file's values are shown as they are, also out-of-range ones and
// text the INI reader keeps (Windows drops the blanks around a value).
TEST_F(SettingsFormTest, FillShowsTheLoadedSettingsUnchanged) {
  SettingsRecord s = SnapshotSettings();
  EXPECT_EQ("70000", Text(portEdit));
  // Compared with the loaded record rather than a literal, so the case holds whatever the reader
  // kept of the blanks.
  EXPECT_EQ(s.Password, Text(openPasswordEdit));
  EXPECT_EQ("close-0123456789ab", Text(closePasswordEdit));
  EXPECT_EQ("0", Text(ttlEdit));
  EXPECT_EQ("3", Text(maxFailEdit));
  EXPECT_EQ("-4", Text(blockSecEdit));
  EXPECT_EQ("-3", Text(logMaxEdit));
  EXPECT_EQ(BST_UNCHECKED, SendMessageA(allowIcmpCheck, BM_GETCHECK, 0, 0));
  // The INI has 2 here, so any nonzero value sets the box.
  EXPECT_EQ(BST_CHECKED, SendMessageA(defaultBlockCheck, BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_CHECKED, SendMessageA(strictCheck, BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_CHECKED, SendMessageA(signedOnlyCheck, BM_GETCHECK, 0, 0));
}

// One field under test. field points at the fixture's handle variable, not at a handle, because
// the cases are built before any window exists; the test dereferences it only after setup. value
// is a pointer to the SettingsRecord member that the field fills.
struct FieldCase {
  const char* name;
  HWND* field;
  const char* text;
  int32_t SettingsRecord::*value;
  int32_t expected;
};

// Lets a failing case print as its name and text instead of raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << '"'; }

class ReadFieldTest : public SettingsFormTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(ReadFieldTest, AppliesBoundsAndDefaults) {
  FillValid();
  const FieldCase& c = GetParam();
  // Only this field differs from FillValid's text, so a fallback in the checked member comes from
  // this text alone.
  SetWindowTextA(*c.field, c.text);
  ReadSettingsFromForm();
  // Reads back through the member pointer, so one test body serves every number field.
  EXPECT_EQ(c.expected, SnapshotSettings().*c.value);
  // The form is not refilled: the operator's text stays in the field.
  EXPECT_EQ(c.text, Text(*c.field));
}

// Bounds taken from these cases: Port 1..65535 (fallback 45678), TTL 10..86400 (1800), MaxFail
// 1..10000 (10), BlockSec 10..86400 (300), LogMax 0..4096 (64). "+5" and "  300s" show that a
// leading sign and blanks are accepted and that reading stops at the first non-digit. 4294967376
// is 2^32 + 80; if it wrapped to 32 bits it would read as 80 and pass the range, but it falls back
// instead.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadFieldTest,
    ::testing::Values(
        FieldCase{"PortMin", &portEdit, "1", &SettingsRecord::Port, 1},
        FieldCase{"PortMax", &portEdit, "65535", &SettingsRecord::Port, 65535},
        FieldCase{"PortZero", &portEdit, "0", &SettingsRecord::Port, 45678},
        FieldCase{"PortAboveMax", &portEdit, "65536", &SettingsRecord::Port, 45678},
        FieldCase{"PortLetters", &portEdit, "abc", &SettingsRecord::Port, 45678},
        FieldCase{"PortEmpty", &portEdit, "", &SettingsRecord::Port, 45678},
        FieldCase{"PortPlusSign", &portEdit, "+5", &SettingsRecord::Port, 5},
        FieldCase{"PortBlanksAndSuffix", &portEdit, "  300s", &SettingsRecord::Port, 300},
        FieldCase{"PortPastUInt32", &portEdit, "4294967376", &SettingsRecord::Port, 45678},
        FieldCase{"TtlMin", &ttlEdit, "10", &SettingsRecord::TTL, 10},
        FieldCase{"TtlMax", &ttlEdit, "86400", &SettingsRecord::TTL, 86400},
        FieldCase{"TtlBelowMin", &ttlEdit, "9", &SettingsRecord::TTL, 1800},
        FieldCase{"TtlAboveMax", &ttlEdit, "86401", &SettingsRecord::TTL, 1800},
        FieldCase{"TtlEmpty", &ttlEdit, "", &SettingsRecord::TTL, 1800},
        FieldCase{"MaxFailMin", &maxFailEdit, "1", &SettingsRecord::MaxFailPerMinute, 1},
        FieldCase{"MaxFailMax", &maxFailEdit, "10000", &SettingsRecord::MaxFailPerMinute, 10000},
        FieldCase{"MaxFailZero", &maxFailEdit, "0", &SettingsRecord::MaxFailPerMinute, 10},
        FieldCase{"MaxFailAboveMax", &maxFailEdit, "10001", &SettingsRecord::MaxFailPerMinute, 10},
        FieldCase{"BlockSecMin", &blockSecEdit, "10", &SettingsRecord::FailBlockSeconds, 10},
        FieldCase{"BlockSecMax", &blockSecEdit, "86400", &SettingsRecord::FailBlockSeconds, 86400},
        FieldCase{"BlockSecBelowMin", &blockSecEdit, "9", &SettingsRecord::FailBlockSeconds, 300},
        FieldCase{"BlockSecNegative", &blockSecEdit, "-5", &SettingsRecord::FailBlockSeconds, 300},
        FieldCase{"LogMaxZero", &logMaxEdit, "0", &SettingsRecord::LogMaxMB, 0},
        FieldCase{"LogMaxMax", &logMaxEdit, "4096", &SettingsRecord::LogMaxMB, 4096},
        FieldCase{"LogMaxAboveMax", &logMaxEdit, "4097", &SettingsRecord::LogMaxMB, 64},
        // Text without digits reads as 0, as in every number field; here 0 is
        // in range and means a log that is never rolled.
        FieldCase{"LogMaxEmpty", &logMaxEdit, "", &SettingsRecord::LogMaxMB, 0}),
    CaseName());

TEST_F(SettingsFormTest, OnlyTheFirst127CharactersOfANumberCount) {
  FillValid();
  // 126 blanks plus "42" makes 128 characters; only 127 are read, so the "2" is lost and the port
  // becomes 4.
  SetWindowTextA(portEdit, (std::string(126, ' ') + "42").c_str());
  ReadSettingsFromForm();
  EXPECT_EQ(4, SnapshotSettings().Port);
}

// Texts typed into the two password fields, with the values the record must hold afterwards.
struct PasswordCase {
  const char* name;
  std::string open, close;
  std::string expectedOpen, expectedClose;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class ReadPasswordTest : public SettingsFormTest,
                         public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(ReadPasswordTest, KeepsTheTextOrFallsBack) {
  FillValid();
  SetWindowTextA(openPasswordEdit, GetParam().open.c_str());
  SetWindowTextA(closePasswordEdit, GetParam().close.c_str());
  ReadSettingsFromForm();
  SettingsRecord s = SnapshotSettings();
  EXPECT_EQ(GetParam().expectedOpen, s.Password);
  EXPECT_EQ(GetParam().expectedClose, s.ClosePassword);
}

// The fallback strings are compared byte for byte. A text of blanks only is kept as a password.
// Longer texts are cut to 255 characters: 300 becomes 255, and 256 becomes 255.
INSTANTIATE_TEST_SUITE_P(
    Passwords, ReadPasswordTest,
    ::testing::Values(
        // The empty Close field has a fallback of its own, not the default.
        PasswordCase{"Empty", "", "", "BilOksjSgvAfxnTmlifqEkmwXugfvokMqed_2564_23_87",
                     "VmrZfdoMnjHtikIqpiakIrmfgojKbomgdCqopFfz_3127_89_62"},
        PasswordCase{"BlanksAreAPassword", "   ", " x ", "   ", " x "},
        PasswordCase{"CutAt255", std::string(300, 'o'), std::string(256, 'c'),
                     std::string(255, 'o'), std::string(255, 'c')},
        PasswordCase{"AsTyped", "Open Sesame 1234", "close", "Open Sesame 1234", "close"}),
    CaseName());

// Every box is flipped away from its kIni state, so each member must follow its box. The second
// read shows that a later read takes the new state again.
TEST_F(SettingsFormTest, ReadsTheCheckBoxesAsZeroOrOne) {
  FillValid();
  SendMessageA(allowIcmpCheck, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(defaultBlockCheck, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(strictCheck, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(signedOnlyCheck, BM_SETCHECK, BST_UNCHECKED, 0);
  ReadSettingsFromForm();
  SettingsRecord s = SnapshotSettings();
  EXPECT_EQ(1, s.AllowICMPv4);
  EXPECT_EQ(0, s.SetDefaultBlockPolicy);
  EXPECT_EQ(0, s.StrictDisableOldInboundRules);
  EXPECT_EQ(0, s.RequireSignedKnocks);
  SendMessageA(signedOnlyCheck, BM_SETCHECK, BST_CHECKED, 0);
  ReadSettingsFromForm();
  EXPECT_EQ(1, SnapshotSettings().RequireSignedKnocks);
}

// Typing and clicking in the form takes nothing over by itself.
TEST_F(SettingsFormTest, EditingTheFormChangesNoSettingUntilACommandReadsIt) {
  SettingsRecord before = SnapshotSettings();
  SetWindowTextA(portEdit, "1234");
  // BM_CLICK toggles the auto check box the way a mouse click does.
  SendMessageA(strictCheck, BM_CLICK, 0, 0);
  // Sends the edit's change notification to the window procedure directly, so its handling is
  // exercised whatever the edit sends by itself.
  SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(kPortEditId, EN_CHANGE),
               reinterpret_cast<LPARAM>(portEdit));
  // Dispatches anything the steps above posted before the settings are compared.
  Pump();
  SettingsRecord after = SnapshotSettings();
  EXPECT_EQ(before.Port, after.Port);
  EXPECT_EQ(before.StrictDisableOldInboundRules, after.StrictDisableOldInboundRules);
}

TEST_F(SettingsFormTest, SetFieldIntWritesDecimal) {
  // Written as -2147483647 - 1 because 2147483648 does not fit in an int literal. The text shows
  // that the minimum int is written without overflow.
  SetFieldInt(ttlEdit, -2147483647 - 1);
  EXPECT_EQ("-2147483648", Text(ttlEdit));
  ReadSettingsFromForm();
  // Read back, that value is below the TTL minimum of 10, so the fallback 1800 applies.
  EXPECT_EQ(1800, SnapshotSettings().TTL);
}

}  // namespace
