/*
 * Checks the table of settings fields, which ties each INI key to a member of SettingsRecord, a
 * kind, inclusive bounds and a default. FormNumberValue reads a form's text within a field's
 * bounds, and ApplyFormValue stores a form value into a record. BoundedNumberOf applies the same
 * bounds to a value already held, and HoldToFormBounds does so for a whole record read without a
 * form. Numbers outside their bounds fall back to the default, HoldToFormBounds turns switches
 * into 0 or 1, empty passwords take a fallback, and the port list stays as written.
 */
#include "settings_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compat.h"
#include "test_support.h"

namespace {

struct BoundsCase {
  const char* name;
  const char* key;
  std::string text;
  int32_t value;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.key << " \"" << c.text << '"'; }

class FormNumberValueTest : public ::testing::TestWithParam<BoundsCase> {};

// The bounds the window applies are the ones in the table, so a wrong bound
// there shows up here.
TEST_P(FormNumberValueTest, KeepsInclusiveBoundsElseDefault) {
  const BoundsCase& c = GetParam();
  // Looks the field up by its INI key, so the bounds under test are the table's own.
  const SettingsField* field = FindSettingsField(c.key);
  ASSERT_NE(nullptr, field);
  EXPECT_EQ(c.value, FormNumberValue(*field, c.text.c_str()));
}

// Leading blanks are skipped, and anything that is not a whole number within bounds gives the
// default. "4294967376" is 2^32 plus 80, so a read that wrapped to 32 bits would accept 80 and
// fail here. LogMaxMB and TrialMinutes accept 0 as a real value.
INSTANTIATE_TEST_SUITE_P(
    Fields, FormNumberValueTest,
    ::testing::Values(BoundsCase{"port_lowest", "Port", "1", 1},
                      BoundsCase{"port_highest", "Port", "65535", 65535},
                      BoundsCase{"port_zero", "Port", "0", 45678},
                      BoundsCase{"port_above", "Port", "65536", 45678},
                      BoundsCase{"port_empty", "Port", "", 45678},
                      BoundsCase{"port_text", "Port", "abc", 45678},
                      BoundsCase{"port_negative", "Port", "-5", 45678},
                      BoundsCase{"port_wraps_to_80", "Port", "4294967376", 45678},
                      BoundsCase{"ttl_lowest", "TTL", "10", 10},
                      BoundsCase{"ttl_highest", "TTL", "86400", 86400},
                      BoundsCase{"ttl_below", "TTL", "9", 1800},
                      BoundsCase{"ttl_above", "TTL", "86401", 1800},
                      BoundsCase{"maxfail_lowest", "MaxFailPerMinute", "1", 1},
                      BoundsCase{"maxfail_highest", "MaxFailPerMinute", "10000", 10000},
                      BoundsCase{"maxfail_zero", "MaxFailPerMinute", "0", 10},
                      BoundsCase{"maxfail_above", "MaxFailPerMinute", "10001", 10},
                      BoundsCase{"block_blanks_before", "FailBlockSeconds", "  300", 300},
                      BoundsCase{"block_below", "FailBlockSeconds", "9", 300},
                      BoundsCase{"block_above", "FailBlockSeconds", "86401", 300},
                      BoundsCase{"logmax_zero_never_rolls", "LogMaxMB", "0", 0},
                      BoundsCase{"logmax_highest", "LogMaxMB", "4096", 4096},
                      BoundsCase{"logmax_above", "LogMaxMB", "4097", 64},
                      BoundsCase{"logmax_negative", "LogMaxMB", "-1", 64},
                      BoundsCase{"window_lowest", "KnockWindowSeconds", "5", 5},
                      BoundsCase{"window_highest", "KnockWindowSeconds", "3600", 3600},
                      BoundsCase{"window_below", "KnockWindowSeconds", "4", 60},
                      BoundsCase{"window_above", "KnockWindowSeconds", "3601", 60},
                      BoundsCase{"trial_off", "TrialMinutes", "0", 0},
                      BoundsCase{"trial_highest", "TrialMinutes", "1440", 1440},
                      BoundsCase{"trial_above", "TrialMinutes", "1441", 0},
                      BoundsCase{"trial_negative", "TrialMinutes", "-1", 0}),
    CaseName());

struct FormValueCase {
  const char* name;
  const char* key;
  const char* text;
  bool ticked;
  int32_t number;        // numbers and switches
  std::string password;  // passwords and texts
};

class ApplyFormValueTest : public ::testing::TestWithParam<FormValueCase> {};

TEST_P(ApplyFormValueTest, TakesWhatTheFormShows) {
  const FormValueCase& c = GetParam();
  const SettingsField* field = FindSettingsField(c.key);
  ASSERT_NE(nullptr, field);
  // Each case starts from the defaults, so only the applied field can differ.
  SettingsRecord s = DefaultSettings();
  ApplyFormValue(*field, c.text, c.ticked, &s);
  // A field points either at a text member or at a number member of SettingsRecord; whichever
  // pointer is set tells where the form value went.
  if (field->text != nullptr) {
    EXPECT_EQ(c.password, s.*field->text);
  } else {
    EXPECT_EQ(c.number, s.*field->number);
  }
}

// A number takes its leading digits after blanks, so " 600s" gives 600. A switch stores 1 when
// ticked and 0 when not. A password is stored with its blanks.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ApplyFormValueTest,
    ::testing::Values(
        FormValueCase{"switch_on", "StrictDisableOldInboundRules", "", true, 1, ""},
        FormValueCase{"switch_off", "AllowICMPv4", "", false, 0, ""},
        FormValueCase{"number", "TTL", " 600s", false, 600, ""},
        FormValueCase{"open_as_typed", "Password", " blanks kept ", false, 0, " blanks kept "},
        // An empty Open field brings the default back; an empty Close field a
        // fallback of its own.
        FormValueCase{"open_empty", "Password", "", false, 0, kDefaultOpenPassword},
        FormValueCase{"close_empty", "ClosePassword", "", false, 0, kEmptyClosePasswordFallback},
        // A port list is checked where it is used; empty is every port, not
        // a fallback.
        FormValueCase{"admit_ports_as_typed", "AdmitPorts", " rdp , tcp/22", false, 0,
                      " rdp , tcp/22"},
        FormValueCase{"admit_ports_empty", "AdmitPorts", "", false, 0, ""}),
    CaseName());

// The knock window has no form field, so its bounds are applied where it is
// used; switches and passwords are not numbers with bounds.
TEST(BoundedNumberOf, KeepsInclusiveBoundsElseDefault) {
  SettingsRecord s = DefaultSettings();
  // The default gives 60, and the bounds 5 and 3600 are kept. Anything outside them, even
  // INT32_MIN, returns the default, not a value clamped to the nearer bound.
  EXPECT_EQ(60, BoundedNumberOf(&SettingsRecord::KnockWindowSeconds, s));
  for (int32_t kept : {5, 3600}) {
    s.KnockWindowSeconds = kept;
    EXPECT_EQ(kept, BoundedNumberOf(&SettingsRecord::KnockWindowSeconds, s));
  }
  for (int32_t refused : {4, 3601, -60, INT32_MIN}) {
    s.KnockWindowSeconds = refused;
    EXPECT_EQ(60, BoundedNumberOf(&SettingsRecord::KnockWindowSeconds, s)) << refused;
  }
  s.RequireSignedKnocks = 7;
  // A switch has no bounds, so 7 comes back as stored.
  EXPECT_EQ(7, BoundedNumberOf(&SettingsRecord::RequireSignedKnocks, s));
}

TEST(SettingsFields, EveryKeyOnceAndEveryDefaultWithinItsBounds) {
  for (const SettingsField& field : SettingsFields()) {
    // Finding this very entry by its key shows that no earlier entry has the same key.
    EXPECT_EQ(&field, FindSettingsField(field.key)) << field.key;
    if (field.kind == FieldKind::kNumber) {
      EXPECT_LE(field.minimum, field.defaultNumber) << field.key;
      EXPECT_GE(field.maximum, field.defaultNumber) << field.key;
    }
  }
  EXPECT_EQ(nullptr, FindSettingsField("NoSuchKey"));
  EXPECT_STRNE(kDefaultClosePassword, kEmptyClosePasswordFallback);
}

// The Windows service takes the INI file without a form in between: what it
// runs on is what the form would have made of the same values.
TEST(HoldToFormBounds, GivesWhatTheFormWouldHaveRead) {
  SettingsRecord s = DefaultSettings();
  s.Port = 0;
  s.Password[0] = '\0';
  s.ClosePassword[0] = '\0';
  s.TTL = 86400;
  s.MaxFailPerMinute = 10001;
  s.FailBlockSeconds = -5;
  s.AllowICMPv4 = 7;
  s.SetDefaultBlockPolicy = 0;
  s.StrictDisableOldInboundRules = -1;
  // Port 0 and MaxFailPerMinute 10001 are out of bounds and return to 45678 and 10, and
  // FailBlockSeconds -5 returns to 300. TTL 86400 is the upper bound and stays. The switches 7 and
  // -1 become 1 while 0 stays 0. Empty passwords take the same fallbacks the form gives.
  HoldToFormBounds(&s);
  EXPECT_EQ(45678, s.Port);
  EXPECT_STREQ(kDefaultOpenPassword, s.Password);
  EXPECT_STREQ(kEmptyClosePasswordFallback, s.ClosePassword);
  EXPECT_EQ(86400, s.TTL);
  EXPECT_EQ(10, s.MaxFailPerMinute);
  EXPECT_EQ(300, s.FailBlockSeconds);
  EXPECT_EQ(1, s.AllowICMPv4);
  EXPECT_EQ(0, s.SetDefaultBlockPolicy);
  EXPECT_EQ(1, s.StrictDisableOldInboundRules);

  SettingsRecord typed = DefaultSettings();
  CopyText(typed.Password, sizeof typed.Password, " blanks kept ");
  SettingsRecord held = typed;
  HoldToFormBounds(&held);
  // A record already within bounds, holding a password whose blanks a trim would lose, must come
  // out identical when compared byte for byte.
  EXPECT_EQ(0, memcmp(&typed, &held, sizeof typed));
}

// The start refuses a list it cannot read; holding it to something else
// would open ports nobody listed.
TEST(HoldToFormBounds, LeavesAdmitPortsAsWritten) {
  for (const char* written : {"", "rdp", " tcp/22 , ssh ", "telnet"}) {
    SettingsRecord s = DefaultSettings();
    CopyText(s.AdmitPorts, sizeof s.AdmitPorts, written);
    // "telnet" is an entry ParsePortList refuses, yet here it stays exactly as written, like the
    // empty and blank-padded lists.
    HoldToFormBounds(&s);
    EXPECT_STREQ(written, s.AdmitPorts);
  }
  EXPECT_STREQ("", DefaultSettings().AdmitPorts);
  const SettingsField* field = FindSettingsField("AdmitPorts");
  ASSERT_NE(nullptr, field);
  // AdmitPorts is a text field, so no number bounds apply to it, and its default is the empty list
  // that means every port.
  EXPECT_EQ(FieldKind::kText, field->kind);
}

}  // namespace
