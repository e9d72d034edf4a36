/*
 * Checks when the knock service's signing keys change. A password committed to the settings is not
 * used to verify signed knocks until RefreshKnockKeys runs, while Start derives keys from whatever
 * passwords are current when it runs. PasswordRotationTest drives four ways of putting new
 * passwords into force: a restart, the window's save path, and an INI rewrite that is reloaded on
 * the same port or on a new one. For each way, the first knocks afterwards must refuse the old
 * password and admit the new one, both signed and plain. Each case starts through the same path it
 * later rotates by, then clears the log and knocks.
 */
#include "knock_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "compat.h"
#include "data_files.h"
#include "knock_run.h"
#include "knock_sender.h"
#include "knock_service.h"
#include "knock_service_fixture.h"
#include "settings.h"
#include "test_support.h"
#include "unattended_service.h"

namespace {

using KnockSigningTest = KnockServiceTest;

// Differs from the fixture's kOpenPassword, so a knock signed with it shows whether the key still
// belongs to the old password.
const char kNewOpenPassword[] = "a-new-open-password-42";

// No datagram derives a key: a password committed without a refresh is not
// yet the key's, and the one before it still is, until the next refresh.
TEST_F(KnockSigningTest, KeysFollowTheRefreshNotTheDatagrams) {
  StartAndWaitListening();
  KnockSender a(LoopbackSource(20));
  SettingsRecord s = SnapshotSettings();
  CopyText(s.Password, sizeof s.Password, kNewOpenPassword);
  // Committed while the service listens, with no refresh, so signed knocks are still checked
  // against the key of the fixture's password.
  CommitSettings(s);

  // Signed with the committed password, this is expected to fail on its signature, because no key
  // has been derived from that password yet.
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kNewOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: " + a.seen() + " (signed knock: bad signature)"));
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("OPEN AUTH OK: " + a.seen()));

  // After the refresh the roles swap. The log is cleared so that the earlier AUTH FAIL and OPEN
  // AUTH OK lines cannot satisfy the waits below.
  RefreshKnockKeys();
  log_.Clear();
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: " + a.seen() + " (signed knock: bad signature)"));
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kNewOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("OPEN AUTH OK: " + a.seen()));
}

// Start derives the keys of the passwords it starts with.
TEST_F(KnockSigningTest, StartTakesTheCurrentPasswords) {
  // Committed before Start, so the key Start derives must already be the one for this close
  // password.
  SettingsRecord s = SnapshotSettings();
  CopyText(s.ClosePassword, sizeof s.ClosePassword, "another-close-password-7");
  CommitSettings(s);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(21));
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram("another-close-password-7", KnockAction::kClose,
                                                clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("CLOSE AUTH OK: " + a.seen()));
}

// The ways new passwords come into force while the service runs (or, for
// Start, between two runs).
enum class Rotation { kStart, kSaveConfig, kChangeSamePort, kChangeNewPort };

// One parameter set: a label for the instance, the path by which new passwords take effect, the
// action knocked for, and whether the knock is signed or plain text.
struct RotationCase {
  const char* name;
  Rotation rotation;
  KnockAction action;
  bool signedKnock;
};

const char kRotatedOpen[] = "rotated-open-password-31";
const char kRotatedClose[] = "rotated-close-password-32";

// Fixture for the rotation table. Helpers start the service, rotate its passwords, and build the
// knock datagram for a case.
class PasswordRotationTest : public KnockServiceTest,
                             public ::testing::WithParamInterface<RotationCase> {
 protected:
  // Writes a minimal INI with an [Auth] section and CRLF line ends. The unattended start and
  // reload paths read their port and both passwords from this file.
  void WriteIni(uint16_t port, const char* open, const char* close) {
    WriteFileBytes(iniFilePath, "[Auth]\r\nPort=" + std::to_string(port) + "\r\nPassword=" +
                                    open + "\r\nClosePassword=" + close + "\r\n");
  }
  void WaitListening(uint16_t port) {
    ASSERT_TRUE(log_.WaitFor("UDP auth server listening on port " + std::to_string(port), 30000));
  }
  // A snapshot of the current settings with both passwords replaced and every other field left as
  // it is.
  SettingsRecord Rotated() {
    SettingsRecord s = SnapshotSettings();
    CopyText(s.Password, sizeof s.Password, kRotatedOpen);
    CopyText(s.ClosePassword, sizeof s.ClosePassword, kRotatedClose);
    return s;
  }
  // Starts with the fixture's passwords the way the rotation's path runs:
  // the window's Start, or the service's start from its INI file.
  void StartWithOldPasswords(Rotation rotation) {
    // The INI-driven rotations start the unattended service from a file that holds the old
    // passwords on port_, so that the later ReloadUnattended has a file whose change it can pick
    // up.
    if (rotation == Rotation::kStart || rotation == Rotation::kSaveConfig) {
      StartAndWaitListening();
      return;
    }
    WriteIni(port_, kOpenPassword, kClosePassword);
    // A result of 0 is expected from a successful unattended start.
    ASSERT_EQ(0u, StartUnattended());
    WaitListening(port_);
  }
  // Brings the rotated passwords into force; returns the port knocked afterwards.
  uint16_t Rotate(Rotation rotation) {
    switch (rotation) {
      case Rotation::kStart:
        StopKnockService();
        log_.Clear();  // the listening line to wait for is the new run's
        CommitSettings(Rotated());
        StartKnockService();
        WaitListening(port_);
        return port_;
      case Rotation::kSaveConfig:  // the window's Save Config once the form is read
        // The settings are put in force and then saved. Nothing waits for a listening line,
        // because the port stays the same.
        PutSettingsInForce(Rotated());
        SaveSettings();
        return port_;
      case Rotation::kChangeSamePort:
        WriteIni(port_, kRotatedOpen, kRotatedClose);
        // Same port, so the test waits for no listening line; the next knocks must already meet
        // the new passwords.
        EXPECT_EQ(0u, ReloadUnattended());
        return port_;
      case Rotation::kChangeNewPort: {
        // A different free port is written to the INI. The test waits for the listening line on
        // that port before returning it, so knocks are not sent before the new socket is bound.
        uint16_t port = FreeUdpPort();
        WriteIni(port, kRotatedOpen, kRotatedClose);
        EXPECT_EQ(0u, ReloadUnattended());
        WaitListening(port);
        return port;
      }
    }
    // Reached only if rotation holds a value outside the enum; it also gives the function a return
    // on every path.
    return port_;
  }
  // A plain knock is the password text itself. A signed one is built from the password, the case's
  // action and the fixture clock's current time.
  std::string Knock(const char* password, const RotationCase& c) {
    if (!c.signedKnock) return password;
    return SignedKnockDatagram(password, c.action, clock_.Now());
  }
};

// The old password is refused and the new one admitted by the first
// datagrams read after the rotation, signed and plain alike.
TEST_P(PasswordRotationTest, OldPasswordRefusedNewOneAdmitted) {
  const RotationCase& c = GetParam();
  bool open = c.action == KnockAction::kOpen;
  StartWithOldPasswords(c.rotation);
  uint16_t port = Rotate(c.rotation);
  // Lines logged during start and rotation are dropped, so only the answers to the two knocks
  // below can match.
  log_.Clear();
  KnockSender a(LoopbackSource(40));

  ASSERT_TRUE(a.Send(port, Knock(open ? kOpenPassword : kClosePassword, c)));
  // A refused plain knock logs the bare AUTH FAIL line; a refused signed one adds the
  // bad-signature reason.
  std::string refused = "AUTH FAIL: " + a.seen();
  if (c.signedKnock) refused += " (signed knock: bad signature)";
  EXPECT_TRUE(log_.WaitFor(refused)) << ServiceText();

  ASSERT_TRUE(a.Send(port, Knock(open ? kRotatedOpen : kRotatedClose, c)));
  EXPECT_TRUE(log_.WaitFor((open ? "OPEN AUTH OK: " : "CLOSE AUTH OK: ") + a.seen()))
      << ServiceText();
}

// Sixteen cases: each of the four rotations, for open and close, signed and plain.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordRotationTest,
    ::testing::Values(
        RotationCase{"start_open_signed", Rotation::kStart, KnockAction::kOpen, true},
        RotationCase{"start_open_plain", Rotation::kStart, KnockAction::kOpen, false},
        RotationCase{"start_close_signed", Rotation::kStart, KnockAction::kClose, true},
        RotationCase{"start_close_plain", Rotation::kStart, KnockAction::kClose, false},
        RotationCase{"save_open_signed", Rotation::kSaveConfig, KnockAction::kOpen, true},
        RotationCase{"save_open_plain", Rotation::kSaveConfig, KnockAction::kOpen, false},
        RotationCase{"save_close_signed", Rotation::kSaveConfig, KnockAction::kClose, true},
        RotationCase{"save_close_plain", Rotation::kSaveConfig, KnockAction::kClose, false},
        RotationCase{"same_port_open_signed", Rotation::kChangeSamePort, KnockAction::kOpen, true},
        RotationCase{"same_port_open_plain", Rotation::kChangeSamePort, KnockAction::kOpen, false},
        RotationCase{"same_port_close_signed", Rotation::kChangeSamePort, KnockAction::kClose, true},
        RotationCase{"same_port_close_plain", Rotation::kChangeSamePort, KnockAction::kClose, false},
        RotationCase{"new_port_open_signed", Rotation::kChangeNewPort, KnockAction::kOpen, true},
        RotationCase{"new_port_open_plain", Rotation::kChangeNewPort, KnockAction::kOpen, false},
        RotationCase{"new_port_close_signed", Rotation::kChangeNewPort, KnockAction::kClose, true},
        RotationCase{"new_port_close_plain", Rotation::kChangeNewPort, KnockAction::kClose, false}),
    CaseName());

}  // namespace
