// Knocks between real IPv6 addresses of different networks, in the network
// namespace in_ipv6_namespace.sh makes (addresses of 2001:db8::/32 on its
// loopback, nothing beyond it). Skipped where no namespace can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compat.h"
#include "ipv6_namespace.h"
#include "knock_client.h"
#include "knock_sender.h"
#include "knock_service_fixture.h"
#include "owned_socket.h"
#include "settings.h"
#include "socket_shim.h"
#include "test_support.h"

namespace {

class IPv6Namespace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSocketLayer(); }
  static void TearDownTestSuite() { StopSocketLayer(); }

  void SetUp() override {
    std::string why;
    if (!InIPv6Namespace(&why)) GTEST_SKIP() << why;
  }

  // A receiver on the server's address; false when it cannot be bound.
  bool OpenReceiver() {
    receiver_.Reset(OpenUdpSocketOf(true));
    if (!receiver_ ||
        !BindUdpSocketTo(receiver_.get(), true, NamespaceAddress(kNamespaceServer), 0))
      return false;
    port_ = LocalPort(receiver_.get());
    return port_ != 0;
  }

  // The next datagram and its sender's text; "" when none comes within 5 s.
  std::string Receive(std::string* sender) {
    if (WaitReadable(receiver_.get(), 5000) != 1) return "";
    char buffer[600];
    NetAddress from;
    int32_t length = ReceiveDatagramFrom(receiver_.get(), buffer, sizeof buffer, &from);
    if (length <= 0) return "";
    char text[kAddressTextSize];
    FormatAddress(from, text, sizeof text);
    *sender = text;
    return std::string(buffer, static_cast<size_t>(length));
  }

  OwnedSocket receiver_;
  uint16_t port_ = 0;
};

// The harness itself: a datagram from each client address reaches the server
// of another network and names its own source.
TEST_F(IPv6Namespace, DatagramsBetweenNetworksKeepTheirSource) {
  ASSERT_TRUE(OpenReceiver());
  for (const char* source : {kNamespaceClientA, kNamespaceClientB, kNamespaceOtherNetwork}) {
    KnockSender sender(NamespaceAddress(source), NamespaceAddress(kNamespaceServer));
    ASSERT_TRUE(sender.bound()) << source;
    EXPECT_EQ(source, sender.seen());
    ASSERT_TRUE(sender.Send(port_, std::string("from ") + source));
    std::string from;
    EXPECT_EQ(std::string("from ") + source, Receive(&from));
    EXPECT_EQ(source, from);
  }
}

// daderi-knock finds the server by its name's IPv6 address (it has no IPv4
// one) and signs the knock for no address in IPv6's spelling.
TEST_F(IPv6Namespace, ClientKnocksTheServerByName) {
  ASSERT_TRUE(OpenReceiver());
  ScopedTempDir dir;
  std::string passwordFile = dir.File("password.txt");
  WriteFileBytes(passwordFile, "namespace password");
  std::string port = std::to_string(port_);
  std::vector<const char*> argv{"daderi-knock", "--port", port.c_str(), "--password-file",
                                passwordFile.c_str(), kNamespaceServerName};
  EXPECT_EQ(0, RunKnockClient(static_cast<int>(argv.size()), argv.data()));
  std::string from;
  std::string knock = Receive(&from);
  EXPECT_EQ(0u, knock.rfind("DDK1 open ", 0)) << knock;
  EXPECT_NE(std::string::npos, knock.find(" :: ")) << knock;
  // The kernel picks the source that shares the longest prefix with the
  // server: its own address.
  EXPECT_EQ(kNamespaceServer, from);
}

// The running knock service, listening on both families, knocked at from the
// namespace's client addresses to the server's address.
class IPv6NamespaceService : public KnockServiceTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!InIPv6Namespace(&why)) GTEST_SKIP() << why;
    KnockServiceTest::SetUp();
    SetSetting(&SettingsRecord::AllowICMPv4, 1);
  }

  // The protocols of the stand-in's allow rules whose remoteip is exactly
  // this, sorted.
  std::vector<std::string> RuleProtocolsFor(const std::string& remote) const {
    std::vector<std::string> protocols;
    for (const StandinRule& rule : firewall_.Rules())
      if (rule.name.rfind("Daderi_ALLOW_", 0) == 0 && rule.Field("remoteip") == remote)
        protocols.push_back(rule.Field("protocol"));
    std::sort(protocols.begin(), protocols.end());
    return protocols;
  }
};

const std::vector<std::string> kNoRules;
const std::vector<std::string> kIPv6Rules{"ICMPv6:128,any", "TCP", "UDP"};
const char kNetworkAB[] = "2001:db8:1:2::/64";
const char kNetworkC[] = "2001:db8:1:3::/64";

KnockSender FromNamespace(const char* source) {
  return KnockSender(NamespaceAddress(source), NamespaceAddress(kNamespaceServer));
}

// Two addresses of one /64 are one admission: the second refreshes the
// entry the first made, and a Close from either takes it with its rules. An
// address of the /64 beside it is an entry of its own.
TEST_F(IPv6NamespaceService, AddressesOfOneNetworkShareItsEntry) {
  StartAndWaitListening();
  KnockSender a = FromNamespace(kNamespaceClientA);
  KnockSender b = FromNamespace(kNamespaceClientB);
  KnockSender c = FromNamespace(kNamespaceOtherNetwork);
  ASSERT_TRUE(a.bound() && b.bound() && c.bound());
  TimeValue start = clock_.Now();

  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor(std::string("Whitelist added: ") + kNetworkAB + ", TTL=1800"));
  EXPECT_TRUE(LinesInOrder({"OPEN AUTH OK: 2001:db8:1:2::10",
                            std::string("Firewall allow rules added for IP: ") + kNetworkAB,
                            std::string("Whitelist added: ") + kNetworkAB + ", TTL=1800"}));
  EXPECT_EQ(kIPv6Rules, RuleProtocolsFor(kNetworkAB));

  clock_.Advance(100);
  ASSERT_TRUE(b.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor(std::string("Whitelist refreshed: ") + kNetworkAB + ", TTL=1800"));
  EXPECT_EQ(1, CountLines("OPEN AUTH OK: 2001:db8:1:2::11"));
  EXPECT_EQ(std::vector<std::string>{kNetworkAB}, WhitelistAddresses());
  EXPECT_EQ(std::string(kNetworkAB) + " " + std::to_string(start + 100 + 1800) + "\r\n",
            files_.WhitelistBytes());

  ASSERT_TRUE(c.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor(std::string("Whitelist added: ") + kNetworkC + ", TTL=1800"));
  EXPECT_EQ((std::vector<std::string>{kNetworkAB, kNetworkC}), WhitelistAddresses());
  EXPECT_EQ(kIPv6Rules, RuleProtocolsFor(kNetworkC));

  ASSERT_TRUE(b.Send(port_, kClosePassword));
  ASSERT_TRUE(log_.WaitFor(std::string("Whitelist removed by close password: ") + kNetworkAB));
  EXPECT_EQ(kNoRules, RuleProtocolsFor(kNetworkAB));
  EXPECT_EQ(kIPv6Rules, RuleProtocolsFor(kNetworkC));
  EXPECT_EQ(std::vector<std::string>{kNetworkC}, WhitelistAddresses());
}

// With AdmitIPv6Prefix=128 each address is admitted and closed alone.
TEST_F(IPv6NamespaceService, WholeAddressesWhenThePrefixIs128) {
  SetSetting(&SettingsRecord::AdmitIPv6Prefix, 128);
  StartAndWaitListening();
  KnockSender a = FromNamespace(kNamespaceClientA);
  KnockSender b = FromNamespace(kNamespaceClientB);
  ASSERT_TRUE(a.bound() && b.bound());

  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: 2001:db8:1:2::10, TTL=1800"));
  ASSERT_TRUE(b.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: 2001:db8:1:2::11, TTL=1800"));
  EXPECT_EQ((std::vector<std::string>{"2001:db8:1:2::10", "2001:db8:1:2::11"}),
            WhitelistAddresses());
  EXPECT_EQ(kIPv6Rules, RuleProtocolsFor("2001:db8:1:2::10"));
  EXPECT_EQ(kIPv6Rules, RuleProtocolsFor("2001:db8:1:2::11"));
  EXPECT_EQ(kNoRules, RuleProtocolsFor(kNetworkAB));

  ASSERT_TRUE(a.Send(port_, kClosePassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist removed by close password: 2001:db8:1:2::10"));
  EXPECT_EQ(kNoRules, RuleProtocolsFor("2001:db8:1:2::10"));
  EXPECT_EQ(kIPv6Rules, RuleProtocolsFor("2001:db8:1:2::11"));
}

// Failed knocks from different addresses of one /64 count together and block
// the whole /64; the /64 beside it keeps its own count. Each refusal line
// still names the address it came from.
TEST_F(IPv6NamespaceService, FailuresOfOneNetworkCountTogether) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 3);
  SetSetting(&SettingsRecord::FailBlockSeconds, 30);
  StartAndWaitListening();
  KnockSender a = FromNamespace(kNamespaceClientA);
  KnockSender b = FromNamespace(kNamespaceClientB);
  KnockSender c = FromNamespace(kNamespaceOtherNetwork);
  ASSERT_TRUE(a.bound() && b.bound() && c.bound());
  const std::string blockedLine = std::string("Fail blocked: ") + kNetworkAB + ", seconds=30";

  ASSERT_TRUE(a.Send(port_, "wrong one"));
  ASSERT_TRUE(c.Send(port_, "wrong one"));
  ASSERT_TRUE(b.Send(port_, "wrong two"));
  ASSERT_TRUE(c.Send(port_, "wrong two"));
  ASSERT_TRUE(a.Send(port_, "wrong three"));
  ASSERT_TRUE(log_.WaitFor(blockedLine));
  EXPECT_TRUE(LinesInOrder({"AUTH FAIL: 2001:db8:1:2::10", "AUTH FAIL: 2001:db8:1:3::10",
                            "AUTH FAIL: 2001:db8:1:2::11", "AUTH FAIL: 2001:db8:1:3::10",
                            "AUTH FAIL: 2001:db8:1:2::10", blockedLine}))
      << ServiceText();

  // b's knock is dropped while its network is blocked; c's, handled after
  // it, shows that it was.
  ASSERT_TRUE(b.Send(port_, kOpenPassword));
  ASSERT_TRUE(c.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor(std::string("Whitelist added: ") + kNetworkC + ", TTL=1800"));
  EXPECT_EQ(0, CountLines("OPEN AUTH OK: 2001:db8:1:2::11"));
  EXPECT_EQ(0, CountLines(std::string("Fail blocked: ") + kNetworkC + ", seconds=30"));
  EXPECT_EQ(kNoRules, RuleProtocolsFor(kNetworkAB));

  clock_.Advance(30);
  ASSERT_TRUE(b.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor(std::string("Whitelist added: ") + kNetworkAB + ", TTL=1800"));
  EXPECT_EQ(kIPv6Rules, RuleProtocolsFor(kNetworkAB));
}

int64_t ServiceNow() { return CurrentTime(); }
void NoPause(int32_t) {}

// daderi-knock by name over IPv6 with a knock signed for its own address,
// which the service requires here, admits that address's /64.
TEST_F(IPv6NamespaceService, ClientKnockSignedForItsIPv6AddressAdmits) {
  SetSetting(&SettingsRecord::RequireKnockAddress, 1);
  StartAndWaitListening();
  KnockClientClock saved = knockClientClock;
  knockClientClock = {ServiceNow, NoPause};
  ScopedTempDir dir;
  std::string passwordFile = dir.File("password.txt");
  WriteFileBytes(passwordFile, kOpenPassword);
  std::string port = std::to_string(port_);
  std::vector<const char*> argv{"daderi-knock", "--port", port.c_str(), "--password-file",
                                passwordFile.c_str(), "--address", kNamespaceServer,
                                kNamespaceServerName};
  int code = RunKnockClient(static_cast<int>(argv.size()), argv.data());
  knockClientClock = saved;
  ASSERT_EQ(0, code);
  ASSERT_TRUE(log_.WaitFor("Whitelist added: 2001:db8:2::/64, TTL=1800")) << ServiceText();
  EXPECT_EQ(1, CountLines("OPEN AUTH OK: 2001:db8:2::1"));
  EXPECT_EQ(kIPv6Rules, RuleProtocolsFor("2001:db8:2::/64"));
}

}  // namespace
