/*
 * Checks that FormatClientKeyFile writes a client key as two comment lines followed by name=,
 * secret= and port= lines, and that ParseClientKeyFile reads such text back into a ClientKey or
 * refuses it with one exact reason. The round trip feeds the formatter's own output to the parser.
 * Each parameterized case gives a whole file text and expects either alice with kSecret and a
 * given port, or a given reason.
 */
#include "client_key_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace {

// kSecretHex and kSecret must spell the same 32 bytes, because every successful read of text built
// from kSecretHex is compared bytewise with kSecret.
const std::string kSecretHex =
    "00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978";
const uint8_t kSecret[kKnockKeyBytes] = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
    0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
    0xcd, 0xef, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78};

TEST(ClientKeyFile, IsWrittenAsFieldLinesAndReadBack) {
  std::string text;
  ASSERT_TRUE(FormatClientKeyFile("alice", kSecret, 45679, &text));
  EXPECT_EQ("# Devededaza client key \"alice\": keep this file private.\n"
            "# Knock with: daderi-knock --key-file alice.ddkey HOST\n"
            "name=alice\nsecret=" + kSecretHex + "\nport=45679\n",
            text);
  ClientKey key;
  std::string reason;
  ASSERT_TRUE(ParseClientKeyFile(text, &key, &reason)) << reason;
  EXPECT_STREQ("alice", key.name.text);
  EXPECT_EQ(0, memcmp(kSecret, key.secret, sizeof kSecret));
  EXPECT_EQ(45679, key.port);
}

// Port 0 is refused when writing, though a file read without any port line yields port 0.
TEST(ClientKeyFile, IsNotWrittenForABadNameOrNoPort) {
  std::string text;
  EXPECT_FALSE(FormatClientKeyFile("Alice", kSecret, 45678, &text));
  EXPECT_FALSE(FormatClientKeyFile("alice", kSecret, 0, &text));
}

struct ReadCase {
  const char* name;
  std::string text;
  std::string reason;  // empty: read, as alice with kSecret
  uint16_t port;
};

class ParseClientKeyFileTest : public ::testing::TestWithParam<ReadCase> {};

// A reason never quotes what the file holds: it may be the secret.
TEST_P(ParseClientKeyFileTest, ReadsOrSaysWhatIsWrong) {
  const ReadCase& c = GetParam();
  ClientKey key;
  std::string reason;
  bool read = ParseClientKeyFile(c.text, &key, &reason);
  // A success must meet an empty expected reason, and a failure must give exactly the expected
  // wording; the reason string left by a successful read is never looked at.
  EXPECT_EQ(c.reason, read ? std::string() : reason);
  if (!read) return;
  EXPECT_STREQ("alice", key.name.text);
  EXPECT_EQ(0, memcmp(kSecret, key.secret, sizeof kSecret));
  EXPECT_EQ(c.port, key.port);
}

const std::string kName = "name=alice\n";
const std::string kSecretLine = "secret=" + kSecretHex + "\n";

// Faults of the whole file (empty, no name, no secret, too large) carry no line number. "empty"
// reports "no name", so the name is missed before the secret. Field names match exactly, so "NAME"
// and "name " are unknown fields, while a blank after '=' stays in the value and fails that
// value's own check. too_large is 11 + 72 + 4096 = 4179 bytes, refused even though the excess is
// one comment line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseClientKeyFileTest,
    ::testing::Values(
        ReadCase{"crlf_lines_comments_and_blanks",
                 "# a key\r\n\r\nname=alice\r\n" + kSecretLine + "port=22\r\n", "", 22},
        ReadCase{"any_order_and_no_last_line_end", "port=65535\n" + kSecretLine + "name=alice",
                 "", 65535},
        ReadCase{"no_port", kName + kSecretLine, "", 0},
        ReadCase{"upper_case_secret", kName + "secret=" +
                                          std::string("00112233445566778899AABBCCDDEEFF") +
                                          "0123456789ABCDEF0F1E2D3C4B5A6978\n",
                 "", 0},
        ReadCase{"empty", "", "no name", 0},
        ReadCase{"no_secret", kName + "port=1\n", "no secret", 0},
        ReadCase{"no_name", kSecretLine, "no name", 0},
        ReadCase{"unknown_field", kName + kSecretLine + "host=example.org\n",
                 "line 3: unknown field", 0},
        ReadCase{"field_in_upper_case", "NAME=alice\n" + kSecretLine, "line 1: unknown field", 0},
        ReadCase{"not_a_field_line", kName + "just words\n" + kSecretLine,
                 "line 2: not a field=value line", 0},
        ReadCase{"blank_before_equals", "name =alice\n" + kSecretLine, "line 1: unknown field", 0},
        ReadCase{"blank_after_equals", "name= alice\n" + kSecretLine, "line 1: bad name", 0},
        ReadCase{"trailing_blank", kName + "secret=" + kSecretHex + " \n",
                 "line 2: bad secret", 0},
        ReadCase{"name_twice", kName + kSecretLine + kName, "line 3: name given twice", 0},
        ReadCase{"bad_name", "name=Alice\n" + kSecretLine, "line 1: bad name", 0},
        ReadCase{"short_secret", kName + "secret=" + kSecretHex.substr(2) + "\n",
                 "line 2: bad secret", 0},
        ReadCase{"secret_not_hex", kName + "secret=" + std::string(63, 'a') + "g\n",
                 "line 2: bad secret", 0},
        ReadCase{"port_zero", kName + kSecretLine + "port=0\n", "line 3: bad port", 0},
        ReadCase{"port_too_big", kName + kSecretLine + "port=65536\n", "line 3: bad port", 0},
        ReadCase{"port_leading_zero", kName + kSecretLine + "port=022\n", "line 3: bad port", 0},
        ReadCase{"port_empty", kName + kSecretLine + "port=\n", "line 3: bad port", 0},
        ReadCase{"too_large", kName + kSecretLine + std::string(4096, '#'),
                 "larger than 4096 bytes", 0}),
    CaseName());

}  // namespace
