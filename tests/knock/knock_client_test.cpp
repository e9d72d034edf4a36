// daderi-knock run in this process against two receivers on one port number:
// an IPv4 socket on 127.0.0.1 and an IPv6 socket on ::1. Which of them gets
// the knocks shows which families the client chose and reached.
#include "knock_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client_key_file.h"
#include "ipv6_namespace.h"
#include "named_knock.h"
#include "platform_facts.h"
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

  // A knock with a key file instead of a password; no --port unless given.
  int KnockWithKeyFile(const std::string& keyFile, std::vector<const char*> more,
                       const char* host) {
    std::vector<const char*> argv{"daderi-knock", "--key-file", keyFile.c_str()};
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

// A team key, as Devededaza.exe --add-key hands it out.
const uint8_t kTeamSecret[kKnockKeyBytes] = {
    0x5a, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0xa5};
const char kTeamSecretHexStart[] = "5a0102030405";

class KeyFileKnockTest : public KnockClientFamilies {
 protected:
  // Writes alice's key file naming the port, private to its owner.
  std::string WriteKeyFile(uint16_t port, int bits = 0600) {
    std::string text;
    EXPECT_TRUE(FormatClientKeyFile("alice", kTeamSecret, port, &text));
    WriteFileBytes(keyFile_, text);
    SetFilePermissionBits(keyFile_, bits);
    return keyFile_;
  }

  // The server side's check of a received knock, with alice's key.
  SignedKnockVerdict Check(const std::string& knock, const char* sender,
                           NamedKnockAdmission* admission) {
    KeyRing ring;
    TeamKey alice;
    strcpy(alice.name.text, "alice");
    memcpy(alice.secret, kTeamSecret, sizeof alice.secret);
    ring.Add(alice);
    return CheckNamedKnock(knock.c_str(), sender, ring, FixedNow(), 30, caches_, admission);
  }

  std::string keyFile_ = dir_.File("alice.ddkey");
  KeyReplayCaches caches_;
};

// The key file's port is the one knocked at; each family gets its own named
// knock, which the server's check accepts for alice.
TEST_F(KeyFileKnockTest, SendsNamedKnocksTheServerAccepts) {
  if (!Ready()) return;
  ::testing::internal::CaptureStderr();
  int code = KnockWithKeyFile(WriteKeyFile(port_), {"--tries", "2"}, "127.0.0.1");
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(kKnockSent, code) << errors;
  std::vector<std::string> got = Got4();
  ASSERT_EQ(2u, got.size());
  for (const std::string& knock : got) {
    EXPECT_EQ(0u, knock.find("DDK2 alice open 1900000000 ")) << knock;
    NamedKnockAdmission admission{};
    EXPECT_EQ(SignedKnockVerdict::kAccepted, Check(knock, "127.0.0.1", &admission)) << knock;
    EXPECT_STREQ("alice", admission.key.text);
    EXPECT_EQ(KnockAction::kOpen, admission.action);
  }
  EXPECT_NE(got[0], got[1]);
  EXPECT_EQ(std::string::npos, errors.find(kTeamSecretHexStart)) << errors;
  EXPECT_EQ(std::string::npos, errors.find("open to other users")) << errors;

  EXPECT_EQ(kKnockSent, KnockWithKeyFile(keyFile_, {}, "::1"));
  std::vector<std::string> got6 = Got6();
  ASSERT_EQ(1u, got6.size());
  NamedKnockAdmission admission{};
  EXPECT_EQ(SignedKnockVerdict::kAccepted, Check(got6[0], "::1", &admission)) << got6[0];
}

// --port takes the place of the key file's port; --close and --address are
// signed into the named knock as into a password's.
TEST_F(KeyFileKnockTest, PortCloseAndAddressGoIntoTheKnock) {
  if (!Ready()) return;
  uint16_t elsewhere = port_ == 65535 ? 1 : static_cast<uint16_t>(port_ + 1);
  std::string port = std::to_string(port_);
  EXPECT_EQ(kKnockSent, KnockWithKeyFile(WriteKeyFile(elsewhere),
                                         {"--port", port.c_str(), "--close", "--address",
                                          "127.0.0.1"},
                                         "127.0.0.1"));
  std::vector<std::string> got = Got4();
  ASSERT_EQ(1u, got.size());
  // "DDK2 alice close <time> <nonce> <address> <mac>": the named knock's
  // address is its sixth word.
  std::vector<std::string> words;
  for (size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
    end = got[0].find(' ', at);
    words.push_back(got[0].substr(at, end == std::string::npos ? end : end - at));
  }
  ASSERT_EQ(7u, words.size()) << got[0];
  EXPECT_EQ("127.0.0.1", words[5]);
  NamedKnockAdmission admission{};
  EXPECT_EQ(SignedKnockVerdict::kAccepted, Check(got[0], "127.0.0.1", &admission));
  EXPECT_EQ(KnockAction::kClose, admission.action);
}

// As ssh does for a private key: a key file its group or others may read
// draws a warning (where files have permission bits), and the knock still goes.
TEST_F(KeyFileKnockTest, WarnsWhenTheKeyFileIsOpenToOthers) {
  if (!Ready()) return;
  WriteKeyFile(port_, 0644);
  if (FilePermissionBits(keyFile_) != 0644) GTEST_SKIP() << "no permission bits here";
  ::testing::internal::CaptureStderr();
  int code = KnockWithKeyFile(keyFile_, {"-4"}, "127.0.0.1");
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(kKnockSent, code);
  EXPECT_NE(std::string::npos,
            errors.find("daderi-knock: warning: key file " + keyFile_ +
                        " is open to other users of this machine\n(mode 0644): whoever can read "
                        "it can knock with this key. Make it private:\nchmod 600 " + keyFile_ +
                        "\n"))
      << errors;
  EXPECT_EQ(1u, Got4().size());
}

TEST_F(KeyFileKnockTest, AKeyFileThatCannotBeUsedSendsNothing) {
  if (!Ready()) return;
  WriteFileBytes(keyFile_, "name=alice\nsecret=" + std::string(63, 'a') + "\n");
  ::testing::internal::CaptureStderr();
  int code = KnockWithKeyFile(keyFile_, {}, "127.0.0.1");
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(kKnockBadKeyFile, code);
  EXPECT_EQ("daderi-knock: key file " + keyFile_ + " is not a client key file: line 2: bad "
            "secret\n",
            errors);
  EXPECT_EQ(std::string::npos, errors.find("aaaaaaaa"));

  ::testing::internal::CaptureStderr();
  code = KnockWithKeyFile(dir_.File("absent.ddkey"), {}, "127.0.0.1");
  errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(kKnockBadKeyFile, code);
  EXPECT_EQ("daderi-knock: cannot open key file " + dir_.File("absent.ddkey") + "\n", errors);
  EXPECT_TRUE(Got4().empty());
}

}  // namespace
