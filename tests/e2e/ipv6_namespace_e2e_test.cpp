// Knocks between real IPv6 addresses of different networks, in the network
// namespace in_ipv6_namespace.sh makes (addresses of 2001:db8::/32 on its
// loopback, nothing beyond it). Skipped where no namespace can be made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipv6_namespace.h"
#include "knock_client.h"
#include "knock_sender.h"
#include "owned_socket.h"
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

}  // namespace
