// daderi-knock run in this process against two receivers on one port number:
// an IPv4 socket on 127.0.0.1 and an IPv6 socket on ::1. Which of them gets
// the knocks shows which families the client chose and reached.
#include "knock_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ipv6_namespace.h"
#include "knock_options.h"
#include "owned_socket.h"
#include "socket_shim.h"
#include "test_support.h"

namespace {

const char kPassword[] = "client family password";
const char kEnd[] = "end of the test's datagrams";

std::vector<int32_t> pauses;  // the pauses the client asked for
int64_t FixedNow() { return 1900000000; }
void RecordPause(int32_t milliseconds) { pauses.push_back(milliseconds); }

// The datagrams one receiver got before the test's own end marker.
std::vector<std::string> Drain(ShimSocket receiver, bool ipv6, uint16_t port) {
  OwnedSocket marker(OpenUdpSocketOf(ipv6));
  NetAddress to = ipv6 ? IPv6LoopbackAddress() : IPv4NetAddress(kLoopbackAddress);
  std::vector<std::string> got;
  if (!SendDatagramTo(marker.get(), ipv6, to, port, kEnd, static_cast<int32_t>(strlen(kEnd)))) {
    ADD_FAILURE() << "cannot send the end marker";
    return got;
  }
  // Bounded: the marker comes after the client's datagrams, which are at
  // most ten a family.
  for (int i = 0; i < 64 && WaitReadable(receiver, 5000) == 1; ++i) {
    char buffer[600];
    NetAddress from;
    int32_t length = ReceiveDatagramFrom(receiver, buffer, sizeof buffer, &from);
    if (length <= 0) continue;
    std::string text(buffer, static_cast<size_t>(length));
    if (text == kEnd) return got;
    got.push_back(text);
  }
  ADD_FAILURE() << "the end marker did not come back";
  return got;
}

// The address field of a signed knock: the fifth of its six words.
std::string AddressField(const std::string& knock) {
  size_t at = 0;
  for (int word = 0; word < 4 && at != std::string::npos; ++word) at = knock.find(' ', at + 1);
  if (at == std::string::npos) return "(not a signed knock)";
  size_t end = knock.find(' ', at + 1);
  return knock.substr(at + 1, end == std::string::npos ? end : end - at - 1);
}

class KnockClientFamilies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSocketLayer(); }
  static void TearDownTestSuite() { StopSocketLayer(); }

  void SetUp() override {
    saved_ = knockClientClock;
    knockClientClock = {FixedNow, RecordPause};
    pauses.clear();
    WriteFileBytes(passwordFile_, kPassword);
    // The IPv6 loopback may hold the port number another program has there.
    for (int attempt = 0; attempt < 20 && !ready_; ++attempt) {
      receiver4_.Reset(OpenUdpSocketOf(false));
      receiver6_.Reset(OpenUdpSocketOf(true));
      if (!receiver4_ || !BindUdpSocket(receiver4_.get(), kLoopbackAddress, 0)) break;
      port_ = LocalPort(receiver4_.get());
      ready_ = receiver6_ &&
               BindUdpSocketTo(receiver6_.get(), true, IPv6LoopbackAddress(), port_);
    }
  }
  void TearDown() override { knockClientClock = saved_; }

  // Skips when the machine has no IPv6 loopback to knock at.
  bool Ready() {
    if (!ready_) ADD_FAILURE() << "no port free on both 127.0.0.1 and ::1";
    return ready_;
  }

  int Knock(std::vector<const char*> more, const char* host) {
    std::string port = std::to_string(port_);
    std::vector<const char*> argv{"daderi-knock", "--port", port.c_str(), "--password-file",
                                  passwordFile_.c_str()};
    argv.insert(argv.end(), more.begin(), more.end());
    argv.push_back(host);
    return RunKnockClient(static_cast<int>(argv.size()), argv.data());
  }

  std::vector<std::string> Got4() { return Drain(receiver4_.get(), false, port_); }
  std::vector<std::string> Got6() { return Drain(receiver6_.get(), true, port_); }

  ScopedTempDir dir_;
  std::string passwordFile_ = dir_.File("password.txt");
  OwnedSocket receiver4_;
  OwnedSocket receiver6_;
  uint16_t port_ = 0;
  bool ready_ = false;
  KnockClientClock saved_;
};

// "localhost" stands for a name with an address in both families; where it
// has not both loopbacks (a hosts file without "::1 localhost") its rows skip.
bool LocalhostHasBothLoopbacks() {
  NetAddress four;
  NetAddress six;
  return ResolveHostAddress("localhost", false, &four) &&
         SameAddress(four, IPv4NetAddress(kLoopbackAddress)) &&
         ResolveHostAddress("localhost", true, &six) && SameAddress(six, IPv6LoopbackAddress());
}

struct FamilyCase {
  const char* name;
  std::vector<const char*> options;
  const char* host;
  int exitCode;
  size_t over4;  // datagrams that reach 127.0.0.1, ::1
  size_t over6;
  std::vector<int32_t> pauses;
};

class KnockClientFamilyTable : public KnockClientFamilies,
                               public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(KnockClientFamilyTable, ReachesTheReceiversOfTheChosenFamilies) {
  const FamilyCase& c = GetParam();
  if (strcmp(c.host, "localhost") == 0 && !LocalhostHasBothLoopbacks())
    GTEST_SKIP() << "localhost does not resolve to both 127.0.0.1 and ::1 on this machine";
  if (!Ready()) return;
  EXPECT_EQ(c.exitCode, Knock(c.options, c.host));
  std::vector<std::string> got4 = Got4();
  std::vector<std::string> got6 = Got6();
  EXPECT_EQ(c.over4, got4.size());
  EXPECT_EQ(c.over6, got6.size());
  EXPECT_EQ(c.pauses, pauses);
  // Each datagram is a knock of its own, signed for no address in its family.
  std::set<std::string> distinct;
  for (const std::string& knock : got4) {
    EXPECT_EQ("0.0.0.0", AddressField(knock)) << knock;
    distinct.insert(knock);
  }
  for (const std::string& knock : got6) {
    EXPECT_EQ("::", AddressField(knock)) << knock;
    distinct.insert(knock);
  }
  EXPECT_EQ(got4.size() + got6.size(), distinct.size());
}

const std::vector<int32_t> kNoPause;
const std::vector<int32_t> kTwoPauses{1000, 1000};

INSTANTIATE_TEST_SUITE_P(
    Cases, KnockClientFamilyTable,
    ::testing::Values(
        FamilyCase{"default_v4_literal", {}, "127.0.0.1", kKnockSent, 1, 0, kNoPause},
        FamilyCase{"only4_v4_literal", {"-4"}, "127.0.0.1", kKnockSent, 1, 0, kNoPause},
        FamilyCase{"only6_v4_literal", {"-6"}, "127.0.0.1", kKnockUnknownHost, 0, 0, kNoPause},
        FamilyCase{"default_v6_literal", {}, "::1", kKnockSent, 0, 1, kNoPause},
        FamilyCase{"only4_v6_literal", {"-4"}, "::1", kKnockUnknownHost, 0, 0, kNoPause},
        FamilyCase{"only6_v6_literal", {"-6"}, "::1", kKnockSent, 0, 1, kNoPause},
        FamilyCase{"default_name", {}, "localhost", kKnockSent, 1, 1, kNoPause},
        FamilyCase{"only4_name", {"-4"}, "localhost", kKnockSent, 1, 0, kNoPause},
        FamilyCase{"only6_name", {"-6"}, "localhost", kKnockSent, 0, 1, kNoPause},
        // --tries counts per family; the families share each second.
        FamilyCase{"tries_name", {"--tries", "3"}, "localhost", kKnockSent, 3, 3, kTwoPauses},
        FamilyCase{"tries_v6_literal", {"--tries", "3"}, "::1", kKnockSent, 0, 3, kTwoPauses},
        FamilyCase{"tries_only4_name", {"-4", "--tries", "3"}, "localhost", kKnockSent, 3, 0,
                   kTwoPauses},
        FamilyCase{"both_flags_refused", {"-4", "-6"}, "127.0.0.1", kKnockUsage, 0, 0,
                   kNoPause}),
    CaseName());

// The bare password goes over each family once, as it is.
TEST_F(KnockClientFamilies, PlainKnockOverBothFamilies) {
  if (!LocalhostHasBothLoopbacks())
    GTEST_SKIP() << "localhost does not resolve to both 127.0.0.1 and ::1 on this machine";
  if (!Ready()) return;
  EXPECT_EQ(kKnockSent, Knock({"--plain"}, "localhost"));
  EXPECT_EQ(std::vector<std::string>{kPassword}, Got4());
  EXPECT_EQ(std::vector<std::string>{kPassword}, Got6());
}

// A knock signed for a named address goes only where it can be admitted:
// over that address's family.
TEST_F(KnockClientFamilies, NamedAddressKeepsToItsFamily) {
  if (!LocalhostHasBothLoopbacks())
    GTEST_SKIP() << "localhost does not resolve to both 127.0.0.1 and ::1 on this machine";
  if (!Ready()) return;
  EXPECT_EQ(kKnockSent, Knock({"--address", "2001:DB8::0:7"}, "localhost"));
  EXPECT_TRUE(Got4().empty());
  std::vector<std::string> got6 = Got6();
  ASSERT_EQ(1u, got6.size());
  EXPECT_EQ("2001:db8::7", AddressField(got6[0]));
}

// The IPv4 address works and the IPv6 one has no route (a name that the
// namespace's hosts file gives both): the knock still counts as sent, and
// the note says which family failed without anything secret in it.
TEST_F(KnockClientFamilies, FailedFamilyBesideASentOneIsANote) {
  std::string why;
  if (!InIPv6Namespace(&why)) GTEST_SKIP() << why;
  if (!Ready()) return;
  ::testing::internal::CaptureStderr();
  int code = Knock({"--tries", "2"}, kSplitHostName);
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(kKnockSent, code) << errors;
  EXPECT_EQ(2u, Got4().size());
  EXPECT_NE(std::string::npos,
            errors.find(std::string("daderi-knock: note: cannot send to ") + kSplitHostName +
                        " over IPv6 (2001:db8:9::1)"))
      << errors;
  EXPECT_EQ(std::string::npos, errors.find("over IPv4")) << errors;
  EXPECT_EQ(std::string::npos, errors.find(kPassword)) << errors;
}

// Only the IPv6 family asked for, and it fails: the send failed.
TEST_F(KnockClientFamilies, FailedOnlyFamilyIsAFailure) {
  std::string why;
  if (!InIPv6Namespace(&why)) GTEST_SKIP() << why;
  ::testing::internal::CaptureStderr();
  int code = Knock({"-6"}, kSplitHostName);
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(kKnockSendFailed, code) << errors;
  EXPECT_NE(std::string::npos, errors.find("over IPv6")) << errors;
}

// Both families fail: the send failed, and each family's reason is given.
TEST_F(KnockClientFamilies, EveryFamilyFailedIsAFailureNamingEach) {
  std::string why;
  if (!InIPv6Namespace(&why)) GTEST_SKIP() << why;
  ::testing::internal::CaptureStderr();
  int code = Knock({}, kUnreachableHostName);
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(kKnockSendFailed, code) << errors;
  EXPECT_NE(std::string::npos, errors.find("over IPv4 (192.0.2.1)")) << errors;
  EXPECT_NE(std::string::npos, errors.find("over IPv6 (2001:db8:9::1)")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("note:")) << errors;
}

}  // namespace
