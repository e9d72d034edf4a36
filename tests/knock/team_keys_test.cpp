// Knocks by team keys to the running service: what a key's knock admits and
// for how long, every refusal, the keys file followed without a restart, a
// revoked key's admissions closed, and AdmitPorts for password knocks.
#include "team_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat.h"
#include "data_files.h"
#include "keys_store.h"
#include "knock_keys.h"
#include "knock_service.h"
#include "knock_run.h"
#include "knock_service_fixture.h"
#include "named_knock.h"
#include "settings.h"
#include "test_support.h"

namespace {

const char kAliceSecret[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const char kBobSecret[] = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

void FromHex(const char* hex, uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
}

std::string Underscored(std::string address) {
  for (char& c : address)
    if (c == '.' || c == ':' || c == '/') c = '_';
  return address;
}

class TeamKeysTest : public KnockServiceTest {
 protected:
  void SetUp() override {
    KnockServiceTest::SetUp();
    SetSetting(&SettingsRecord::AllowICMPv4, 0);
  }
  // A DDK2 datagram for name signed with secretHex, with a fresh nonce.
  std::string Knock(const char* name, const char* secretHex, KnockAction action = KnockAction::kOpen,
                    const std::string& address = "0.0.0.0", int32_t offset = 0) const {
    uint8_t secret[kKnockKeyBytes];
    FromHex(secretHex, secret, sizeof secret);
    uint8_t nonce[kKnockNonceBytes];
    FillRandomBytes(nonce, sizeof nonce);
    char text[256];
    if (!FormatNamedKnock(name, action, clock_.Now() + offset, nonce, address.c_str(), secret, text,
                          sizeof text))
      return "(not signed)";
    return text;
  }
  void WriteKeys(const std::string& lines) {
    WriteFileBytes(keysFilePath, lines);
  }
  // The stand-in's allow rules of the address: "name protocol localport".
  std::vector<std::string> RulesWithPorts(const std::string& address) const {
    std::vector<std::string> rules;
    for (const StandinRule& rule : firewall_.Rules())
      if (rule.Field("remoteip") == address)
        rules.push_back(rule.name + " " + rule.Field("protocol") + " " + rule.Field("localport"));
    return rules;
  }
  // Moves the clock a second on, so the worker's next turn looks at the file.
  void NextSecond() { clock_.Advance(1); }
  std::string Refused(const KnockSender& a, const std::string& why) const {
    return "AUTH FAIL: " + a.seen() + " (signed knock: " + why + ")";
  }
};

const std::string kAliceLine = std::string("alice ") + kAliceSecret + " ports=rdp ttl=600";
const std::string kBobLine = std::string("bob ") + kBobSecret;

// The key's ports are all its admission opens, for at most its TTL cap; the
// entry remembers both in the file, across a restart, and its Close closes it.
TEST_F(TeamKeysTest, KeyOpensOnlyItsPortsForItsTtlCap) {
  WriteKeys(kAliceLine + "\r\n" + kBobLine + "\r\n");
  StartAndWaitListening();
  KnockSender a(LoopbackSource(40));
  ASSERT_TRUE(a.Send(port_, Knock("alice", kAliceSecret)));
  const std::string added =
      "Whitelist added: " + a.seen() + ", TTL=600 (key alice, ports tcp/3389,udp/3389)";
  ASSERT_TRUE(log_.WaitFor(added));
  EXPECT_TRUE(LinesInOrder({"Keys file read: 2 keys.", "OPEN AUTH OK: " + a.seen() + " (key alice)", added}));
  const std::vector<std::string> rdpOnly = {
      "Daderi_ALLOW_TCP_" + Underscored(a.seen()) + " TCP 3389",
      "Daderi_ALLOW_UDP_" + Underscored(a.seen()) + " UDP 3389"};
  EXPECT_EQ(rdpOnly, RulesWithPorts(a.seen()));
  EXPECT_EQ(a.seen() + " " + std::to_string(clock_.Now() + 600) +
                " key=alice ports=tcp/3389,udp/3389\r\n",
            files_.WhitelistBytes());

  StopKnockService();
  ASSERT_TRUE(WaitForWorkers(0, 30000));
  log_.Clear();
  StartAndWaitListening();
  EXPECT_EQ(rdpOnly, RulesWithPorts(a.seen()));

  ASSERT_TRUE(a.Send(port_, Knock("alice", kAliceSecret, KnockAction::kClose)));
  ASSERT_TRUE(log_.WaitFor("Whitelist removed by close password: " + a.seen()));
  EXPECT_TRUE(RulesWithPorts(a.seen()).empty());
}

// A key without ports= opens every port, like a password; its TTL is the setting's.
TEST_F(TeamKeysTest, KeyWithoutPortsOpensEveryPort) {
  WriteKeys(kBobLine + "\n");
  StartAndWaitListening();
  KnockSender b(LoopbackSource(41));
  ASSERT_TRUE(b.Send(port_, Knock("bob", kBobSecret)));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + b.seen() + ", TTL=1800 (key bob)"));
  EXPECT_EQ((std::vector<std::string>{"Daderi_ALLOW_TCP_" + Underscored(b.seen()) + " TCP ",
                                      "Daderi_ALLOW_UDP_" + Underscored(b.seen()) + " UDP "}),
            RulesWithPorts(b.seen()));
}

// Each refusal has its own words and counts as a failed knock.
TEST_F(TeamKeysTest, EveryRefusalNamesItsReason) {
  SetSetting(&SettingsRecord::MaxFailPerMinute, 100);
  WriteKeys(kAliceLine + "\r\n" + kBobLine + " disabled\r\ncarol " + kAliceSecret +
            " expires=2020-01-01\r\n");
  StartAndWaitListening();
  KnockSender a(LoopbackSource(42));
  std::string twice = Knock("alice", kAliceSecret);
  const std::vector<std::string> knocks = {
      Knock("zoe", kAliceSecret),            // no such key
      Knock("alice", kBobSecret),            // signed with another secret
      Knock("bob", kBobSecret),              // disabled
      Knock("carol", kAliceSecret),          // expired
      Knock("alice", kAliceSecret, KnockAction::kOpen, "0.0.0.0", -61),
      Knock("alice", kAliceSecret, KnockAction::kOpen, "10.9.8.7"),
      twice, twice,
      "DDK2 Alice open 1 2 3 4",             // seven fields, not well formed
  };
  for (const std::string& knock : knocks) ASSERT_TRUE(a.Send(port_, knock));
  ASSERT_TRUE(log_.WaitFor(Refused(a, "malformed")));
  EXPECT_TRUE(LinesInOrder({Refused(a, "unknown key"), Refused(a, "key alice: bad signature"),
                            Refused(a, "key bob disabled"), Refused(a, "key carol expired"),
                            Refused(a, "key alice: outside the time window"),
                            Refused(a, "key alice: for another address"),
                            "OPEN AUTH OK: " + a.seen() + " (key alice)",
                            Refused(a, "key alice: replayed"), Refused(a, "malformed")}));
}

// Nonces are remembered per key: the same nonce under another key is no
// replay, and a knock accepted before a Stop is still one after the Start.
TEST_F(TeamKeysTest, NoncesAreRememberedPerKeyAcrossARestart) {
  WriteKeys(kAliceLine + "\r\n" + kBobLine + "\r\n");
  StartAndWaitListening();
  KnockSender a(LoopbackSource(43));
  std::string alice = Knock("alice", kAliceSecret);
  // bob's knock with alice's nonce and time.
  uint8_t secret[kKnockKeyBytes];
  FromHex(kBobSecret, secret, sizeof secret);
  NamedKnock parsed;
  ASSERT_TRUE(ParseNamedKnock(alice.c_str(), &parsed));
  char bob[256];
  ASSERT_TRUE(FormatNamedKnock("bob", KnockAction::kOpen, parsed.time, parsed.nonce, "0.0.0.0",
                               secret, bob, sizeof bob));
  ASSERT_TRUE(a.Send(port_, alice));
  ASSERT_TRUE(log_.WaitFor("OPEN AUTH OK: " + a.seen() + " (key alice)"));
  ASSERT_TRUE(a.Send(port_, bob));
  ASSERT_TRUE(log_.WaitFor("OPEN AUTH OK: " + a.seen() + " (key bob)"));

  StopKnockService();
  ASSERT_TRUE(WaitForWorkers(0, 30000));
  ClearReplayCache();
  log_.Clear();
  StartAndWaitListening();
  ASSERT_TRUE(a.Send(port_, alice));
  ASSERT_TRUE(a.Send(port_, bob));
  ASSERT_TRUE(log_.WaitFor(Refused(a, "key bob: replayed")));
  EXPECT_EQ(1, CountLines(Refused(a, "key alice: replayed")));
}

// The file is followed while the service runs: a key added works without a
// restart, and a key revoked loses its admissions at once and is refused.
// Bob knocks over IPv6, so his address differs from Alice's on every
// platform (Wine sends from 127.0.0.1 whatever loopback address is bound).
TEST_F(TeamKeysTest, EditsAreFollowedAndARevokedKeyIsShutOut) {
  StartAndWaitListening();
  KnockSender a(LoopbackSource(44));
  KnockSender b(IPv6LoopbackAddress());
  const std::string bobEntry = "::/64";
  ASSERT_TRUE(a.Send(port_, Knock("alice", kAliceSecret)));
  ASSERT_TRUE(log_.WaitFor(Refused(a, "unknown key")));

  WriteKeys(kAliceLine + "\r\n" + kBobLine + "\r\n");
  NextSecond();
  ASSERT_TRUE(log_.WaitFor("Keys file read: 2 keys."));
  ASSERT_TRUE(a.Send(port_, Knock("alice", kAliceSecret)));
  ASSERT_TRUE(b.Send(port_, Knock("bob", kBobSecret)));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + bobEntry + ", TTL=1800 (key bob)"));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=600 (key alice, ports tcp/3389,udp/3389)"));
  ASSERT_EQ(2u, WhitelistAddresses().size());

  KeyRevocation outcome;
  unsigned long error = 0;
  ASSERT_TRUE(RevokeKeyInFile("alice", &outcome, &error));
  ASSERT_EQ(KeyRevocation::kRevoked, outcome);
  NextSecond();
  ASSERT_TRUE(log_.WaitFor("Whitelist removed: " + a.seen() + " (key alice revoked)"));
  EXPECT_EQ((std::vector<std::string>{bobEntry}), WhitelistAddresses());
  EXPECT_TRUE(RulesWithPorts(a.seen()).empty());
  EXPECT_EQ(2u, RulesWithPorts(bobEntry).size());
  ASSERT_TRUE(a.Send(port_, Knock("alice", kAliceSecret)));
  ASSERT_TRUE(log_.WaitFor(Refused(a, "key alice disabled")));
}

// A password's knock opens the ports of AdmitPorts.
TEST_F(TeamKeysTest, AdmitPortsHoldsPasswordKnocksToItsList) {
  SettingsRecord s = SnapshotSettings();
  CopyText(s.AdmitPorts, sizeof s.AdmitPorts, "ssh, udp/500");
  CommitSettings(s);
  StartAndWaitListening();
  KnockSender a(LoopbackSource(46));
  ASSERT_TRUE(a.Send(port_, kOpenPassword));
  ASSERT_TRUE(log_.WaitFor("Whitelist added: " + a.seen() + ", TTL=1800 (ports tcp/22,udp/500)"));
  EXPECT_EQ((std::vector<std::string>{"Daderi_ALLOW_TCP_" + Underscored(a.seen()) + " TCP 22",
                                      "Daderi_ALLOW_UDP_" + Underscored(a.seen()) + " UDP 500"}),
            RulesWithPorts(a.seen()));
}

}  // namespace
