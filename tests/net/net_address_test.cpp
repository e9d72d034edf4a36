/*
 * Tests the address text readers and writers and the socket calls that carry these addresses.
 * Every parsed value is checked through its formatted text. The lenient ParseAnyAddress takes any
 * usual spelling, and the strict ParseAddress takes only the canonical text that FormatAddress
 * writes. The socket tests bind one IPv6 socket and check which family each sender's address comes
 * back as.
 */
#include "net_address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "owned_socket.h"
#include "socket_shim.h"

namespace {

// The buffer has kAddressTextSize bytes, so comparisons see the whole text and never a cut one.
std::string Text(const NetAddress& a) {
  char text[kAddressTextSize];
  FormatAddress(a, text, sizeof text);
  return text;
}

// The lenient reader; a refusal is reported with the text, and the test goes on with whatever a
// then holds.
NetAddress Any(const char* text) {
  NetAddress a = IPv4NetAddress(0);
  EXPECT_TRUE(ParseAnyAddress(text, strlen(text), &a)) << text;
  return a;
}

// Each usual spelling, read leniently, is written in the one canonical text;
// the canonical text alone is then read by the strict reader.
TEST(NetAddress, EverySpellingHasOneCanonicalText) {
  const struct {
    const char* spelling;
    const char* canonical;
  } cases[] = {
      {"::", "::"},
      {"::1", "::1"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"2001:DB8::1", "2001:db8::1"},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // the first of two equal runs
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"2001:db8:1:2::", "2001:db8:1:2::"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},  // the longer run
      {"fe80::", "fe80::"},
      {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
      {"::FFFF:0a00:0001", "::ffff:10.0.0.1"},
      {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"10.0.0.1", "10.0.0.1"},
  };
  // For each case, the lenient read must format to the canonical text, and the strict read of that
  // text must give the same address.
  for (const auto& c : cases) {
    NetAddress a = Any(c.spelling);
    EXPECT_EQ(c.canonical, Text(a)) << c.spelling;
    NetAddress strict;
    EXPECT_TRUE(ParseAddress(c.canonical, strlen(c.canonical), &strict)) << c.canonical;
    EXPECT_TRUE(SameAddress(a, strict)) << c.canonical;
    // The strict reader takes a spelling exactly when it already is the canonical text:
    // "2001:DB8::1" differs from "2001:db8::1" only in case, so it is refused.
    bool canonical = strcmp(c.spelling, c.canonical) == 0;
    EXPECT_EQ(canonical, ParseAddress(c.spelling, strlen(c.spelling), &strict)) << c.spelling;
  }
}

TEST(NetAddress, RefusesWhatIsNoAddress) {
  const char* const refused[] = {"",         ":",           ":::",          "1:::2",
                                 "1::2::3",  "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "12345::",
                                 "g::1",     "::1 ",        " ::1",         "fe80::1%eth0",
                                 "2001:db8::/64", "1::2:",  ":1::2",        "::1.2.3",
                                 "1.2.3.4::", "::256.1.1.1", "::01.2.3.4",  "1:2:3:4:5:6:7:1.2.3.4",
                                 "1:2:3:4:5:6:1.2.3.4:8", "01.2.3.4"};
  for (const char* text : refused) {
    NetAddress a = IPv6LoopbackAddress();
    EXPECT_FALSE(ParseAnyAddress(text, strlen(text), &a)) << '"' << text << '"';
    EXPECT_FALSE(ParseAddress(text, strlen(text), &a)) << '"' << text << '"';
  }
}

// Only the ::ffff: form counts as mapped; Unmapped turns it into plain IPv4 and returns any other
// address unchanged.
TEST(NetAddress, MappedAddressesComeBackAsIPv4) {
  NetAddress mapped = Any("::ffff:192.0.2.7");
  EXPECT_TRUE(IsMappedIPv4(mapped));
  EXPECT_EQ("192.0.2.7", Text(Unmapped(mapped)));
  EXPECT_FALSE(IsMappedIPv4(Any("::192.0.2.7")));
  NetAddress v6 = Any("2001:db8::5");
  EXPECT_TRUE(SameAddress(v6, Unmapped(v6)));
}

// The last case shows that an IPv4 address is written as itself, with no prefix length.
TEST(NetAddress, Network64KeepsTheFirstFourGroups) {
  const struct {
    const char* address;
    const char* network;
  } cases[] = {{"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
               {"2001:db8:1:2::", "2001:db8:1:2::/64"},
               {"::1", "::/64"},
               {"fe80::1234:5678", "fe80::/64"},
               {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff::/64"},
               {"2001:0:0:1::9", "2001:0:0:1::/64"},
               {"192.0.2.1", "192.0.2.1"}};
  for (const auto& c : cases) {
    char text[kPrefixTextSize];
    FormatNetwork64(Any(c.address), text, sizeof text);
    EXPECT_STREQ(c.network, text) << c.address;
  }
}

// Six bytes hold five characters and the terminator.
TEST(NetAddress, CutsToTheBuffer) {
  char text[6] = "xxxxx";
  FormatAddress(Any("2001:db8::1"), text, sizeof text);
  EXPECT_STREQ("2001:", text);
}

class AddressSockets : public ::testing::Test {
 protected:
  // The socket layer is started once, before the first test of the suite.
  static void SetUpTestSuite() { ASSERT_TRUE(StartSocketLayer()); }
};

// One socket of the IPv6 family, bound to "::" with IPv6-only off, takes
// datagrams from both families; an IPv4 sender comes back as IPv4.
TEST_F(AddressSockets, DualStackSocketReceivesBothFamiliesOnOnePort) {
  OwnedSocket server(OpenDualStackUdpSocket());
  // A null socket means the system could not open the dual-stack socket, so the test is skipped
  // rather than failed.
  if (!server) GTEST_SKIP() << "this system has no IPv6 socket that takes both families";
  // Port 0 lets the system choose a port, which LocalPort then reads back.
  ASSERT_TRUE(BindUdpSocketTo(server.get(), true, IPv6AnyAddress(), 0));
  uint16_t port = LocalPort(server.get());
  ASSERT_NE(0, port);
  const struct {
    bool ipv6;
    NetAddress to;
    const char* sender;
  } cases[] = {{true, IPv6LoopbackAddress(), "::1"}, {false, IPv4NetAddress(kLoopbackAddress), "127.0.0.1"}};
  for (const auto& c : cases) {
    OwnedSocket client(OpenUdpSocketOf(c.ipv6));
    ASSERT_TRUE(client);
    ASSERT_TRUE(SendDatagramTo(client.get(), c.ipv6, c.to, port, "knock", 5));
    // WaitReadable returns 1 once a datagram is waiting, and gives up after 5000 ms.
    ASSERT_EQ(1, WaitReadable(server.get(), 5000));
    char buffer[16];
    NetAddress from = IPv4NetAddress(0);
    ASSERT_EQ(5, ReceiveDatagramFrom(server.get(), buffer, sizeof buffer, &from));
    EXPECT_EQ(c.ipv6, from.isIPv6);
    EXPECT_EQ(c.sender, Text(from));
  }
}

TEST_F(AddressSockets, ResolveHostAddressFindsEachFamilyOfALiteral) {
  NetAddress a = IPv4NetAddress(0);
  // The second argument picks the family, so a literal of the other family is not resolved.
  EXPECT_TRUE(ResolveHostAddress("::1", true, &a));
  EXPECT_EQ("::1", Text(a));
  EXPECT_FALSE(ResolveHostAddress("::1", false, &a));
  EXPECT_TRUE(ResolveHostAddress("127.0.0.1", false, &a));
  EXPECT_EQ("127.0.0.1", Text(a));
  EXPECT_FALSE(ResolveHostAddress("127.0.0.1", true, &a));
}

}  // namespace
