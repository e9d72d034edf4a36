#include "knock_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "compat.h"
#include "knock_sender.h"
#include "knock_service_fixture.h"
#include "settings.h"

namespace {

using KnockSigningTest = KnockServiceTest;

const char kNewOpenPassword[] = "a-new-open-password-42";

// No datagram derives a key: a password committed without a refresh is not
// yet the key's, and the one before it still is, until the next refresh.
TEST_F(KnockSigningTest, KeysFollowTheRefreshNotTheDatagrams) {
  StartAndWaitListening();
  KnockSender a(LoopbackSource(20));
  SettingsRecord s = SnapshotSettings();
  CopyText(s.Password, sizeof s.Password, kNewOpenPassword);
  CommitSettings(s);

  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kNewOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: " + a.seen() + " (signed knock: bad signature)"));
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("OPEN AUTH OK: " + a.seen()));

  RefreshKnockKeys();
  log_.Clear();
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("AUTH FAIL: " + a.seen() + " (signed knock: bad signature)"));
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram(kNewOpenPassword, KnockAction::kOpen, clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("OPEN AUTH OK: " + a.seen()));
}

// Start derives the keys of the passwords it starts with.
TEST_F(KnockSigningTest, StartTakesTheCurrentPasswords) {
  SettingsRecord s = SnapshotSettings();
  CopyText(s.ClosePassword, sizeof s.ClosePassword, "another-close-password-7");
  CommitSettings(s);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(21));
  ASSERT_TRUE(a.Send(port_, SignedKnockDatagram("another-close-password-7", KnockAction::kClose,
                                                clock_.Now())));
  ASSERT_TRUE(log_.WaitFor("CLOSE AUTH OK: " + a.seen()));
}

}  // namespace
