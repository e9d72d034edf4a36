// Knocks over IPv6 to the running service, from ::1: what is admitted, what
// the failure limiter counts, and what a signed knock may name.
#include <gtest/gtest.h>

#include <string>

#include "knock_service_fixture.h"
#include "settings.h"
#include "signed_knock.h"

namespace {

class Ipv6KnockTest : public KnockServiceTest {
 protected:
  void SetUp() override {
    KnockServiceTest::SetUp();
    SetSetting(&SettingsRecord::AllowICMPv4, 1);
  }
  std::string Open(const std::string& address = "::") const {
    return SignedKnockDatagram(kOpenPassword, KnockAction::kOpen, clock_.Now(), address);
  }
};

std::string Field(const StandinRule& rule, const char* name) { return rule.Field(name); }

// By default the sender's /64 is admitted: its rules, its entry and its log
// lines name the network; the Close knock takes that entry away.
TEST_F(Ipv6KnockTest, PlainKnockFromLoopbackAdmitsItsNetwork) {
  StartAndWaitListening();
  KnockSender a(IPv6LoopbackAddress());
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: ::/64, TTL=1800"));
  EXPECT_TRUE(LinesInOrder({"OPEN AUTH OK: ::1", "Firewall allow rules added for IP: ::/64",
                            "Whitelist added: ::/64, TTL=1800"}));
  EXPECT_EQ((std::vector<std::string>{"::/64"}), WhitelistAddresses());
  EXPECT_EQ((std::vector<std::string>{"Daderi_ALLOW_TCP____64", "Daderi_ALLOW_UDP____64",
                                      "Daderi_ALLOW_ICMPv6____64"}),
            AllowRulesOf("::/64"));
  for (const StandinRule& rule : firewall_.Rules()) {
    if (rule.name.rfind("Daderi_ALLOW_", 0) == 0) {
      EXPECT_EQ("::/64", Field(rule, "remoteip"));
    }
  }
  ASSERT_TRUE(a.Send(port_, kClosePassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist removed by close password: ::/64"));
  EXPECT_TRUE(WhitelistAddresses().empty());
  EXPECT_TRUE(AllowRulesOf("::/64").empty());
}

TEST_F(Ipv6KnockTest, PrefixOf128AdmitsTheAddressAlone) {
  SetSetting(&SettingsRecord::AdmitIPv6Prefix, 128);
  StartAndWaitListening();
  KnockSender a(IPv6LoopbackAddress());
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: ::1, TTL=1800"));
  EXPECT_EQ((std::vector<std::string>{"::1"}), WhitelistAddresses());
  EXPECT_EQ((std::vector<std::string>{"Daderi_ALLOW_TCP___1", "Daderi_ALLOW_UDP___1",
                                      "Daderi_ALLOW_ICMPv6___1"}),
            AllowRulesOf("::1"));
}

// The failures of an IPv6 sender count against its /64, and the block line
// names the network.
TEST_F(Ipv6KnockTest, FailuresCountAgainstTheNetwork) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 2);
  StartAndWaitListening();
  KnockSender a(IPv6LoopbackAddress());
  ASSERT_TRUE(a.Send(port_, "wrong"));
  ASSERT_TRUE(a.Send(port_, "wrong again"));
  ASSERT_TRUE(log_.WaitFor("Fail blocked: ::/64, seconds=300"));
  EXPECT_TRUE(LinesInOrder({"AUTH FAIL: ::1", "AUTH FAIL: ::1", "Fail blocked: ::/64, seconds=300"}));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));  // dropped while blocked
  ASSERT_TRUE(a.Send(port_, Open("::1")));    // a signed knock still gets through
  ASSERT_TRUE(log_.WaitFor("Whitelist added: ::/64, TTL=1800"));
  EXPECT_EQ(1, CountLines("OPEN AUTH OK: ::1"));
}

// A signed knock may name the IPv6 sender, or "::" for any address like
// "0.0.0.0"; another address is refused.
TEST_F(Ipv6KnockTest, SignedKnocksNameTheSenderOrNoAddress) {
  StartAndWaitListening();
  KnockSender a(IPv6LoopbackAddress());
  ASSERT_TRUE(a.Send(port_, Open("::2")));
  ASSERT_TRUE(a.Send(port_, Open("::1")));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: ::/64, TTL=1800"));
  ASSERT_TRUE(a.Send(port_, Open("::")));
  ASSERT_TRUE(log_.WaitFor("Whitelist refreshed: ::/64, TTL=1800"));
  EXPECT_TRUE(LinesInOrder({"AUTH FAIL: ::1 (signed knock: for another address)",
                            "OPEN AUTH OK: ::1", "OPEN AUTH OK: ::1"}));
}

TEST_F(Ipv6KnockTest, RequireKnockAddressRefusesAKnockForNoAddress) {
  SetSetting(&SettingsRecord::RequireKnockAddress, 1);
  StartAndWaitListening();
  KnockSender a(IPv6LoopbackAddress());
  ASSERT_TRUE(a.Send(port_, Open("::")));
  ASSERT_TRUE(a.Send(port_, Open("::1")));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: ::/64, TTL=1800"));
  EXPECT_TRUE(LinesInOrder({"AUTH FAIL: ::1 (signed knock: names no address)", "OPEN AUTH OK: ::1"}));
}

// An IPv4 knock reaches the one socket as a mapped address and is handled
// as IPv4 throughout.
TEST_F(Ipv6KnockTest, IPv4SenderOnTheDualStackSocketStaysIPv4) {
  StartAndWaitListening();
  KnockSender a;
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: 127.0.0.1, TTL=1800"));
  EXPECT_EQ(0, CountLines("IPv6 not available: listening for IPv4 knocks only."));
  EXPECT_EQ((std::vector<std::string>{"Daderi_ALLOW_TCP_127_0_0_1", "Daderi_ALLOW_UDP_127_0_0_1",
                                      "Daderi_ALLOW_ICMPv4_127_0_0_1"}),
            AllowRulesOf("127.0.0.1"));
}

}  // namespace
