/*
 * Table-driven checks of the knock client's command-line parsing and of the helpers that read its
 * result. ParsedAsExpected puts a program name in front of each case's arguments and calls
 * ParseKnockArguments. It then checks that the arguments were accepted or refused, and on refusal
 * that the error holds a given fragment; only accepted cases go on to compare fields of
 * KnockOptions. Separate tables cover hosts and ports, signing options, key files, the any-address
 * warning, the choice of IP family with its signed address field, and reading a password from a
 * file with the length rules of CheckPassword.
 */
#include "knock_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// One parse case. The expected option fields are compared only when ok is true, so refused cases
// leave them at zero or empty.
struct ArgsCase {
  const char* name;
  std::vector<const char*> args;  // after the program name
  bool ok;
  uint16_t port;
  bool close;
  std::string host;
  std::string passwordFile;
  std::string errorPart;  // a part of the message when refused
};

// Parses the arguments after the program name and expects them taken (ok)
// or refused with a message that holds errorPart. True when they were taken
// as expected, so that the options can be looked at.
bool ParsedAsExpected(const std::vector<const char*>& args, bool ok, const std::string& errorPart,
                      KnockOptions* options) {
  // The parser receives argc and argv as main would, so a program name fills argv[0] ahead of the
  // case's arguments.
  std::vector<const char*> argv{"daderi-knock"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  bool taken = ParseKnockArguments(static_cast<int>(argv.size()), argv.data(), options, &error);
  // The parser's error text is streamed so that a mismatch shows which message it produced.
  EXPECT_EQ(ok, taken) << error;
  if (!taken) {
    EXPECT_NE(std::string::npos, error.find(errorPart)) << error;
  }
  // False both for an expected refusal and for any unexpected outcome, so callers skip the field
  // checks in every case where the options are not known to be filled.
  return taken && ok;
}

class ParseKnockArgumentsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ParseKnockArgumentsTest, ParsesOrRefuses) {
  const ArgsCase& c = GetParam();
  KnockOptions options;
  if (!ParsedAsExpected(c.args, c.ok, c.errorPart, &options)) return;
  EXPECT_EQ(c.port, options.port);
  EXPECT_EQ(c.close, options.close);
  EXPECT_EQ(c.host, options.host);
  EXPECT_EQ(c.passwordFile, options.passwordFile);
}

// Without --port the port is 45678, and options may follow the host. Ports 0, 65536, overflowing,
// negative, trailing-letter and empty values are all refused as bad ports, so only 1 through 65535
// pass. An option that ends the list without its value is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseKnockArgumentsTest,
    ::testing::Values(
        ArgsCase{"host_only", {"10.0.0.1"}, true, 45678, false, "10.0.0.1", "", ""},
        ArgsCase{"name_host", {"server.example"}, true, 45678, false, "server.example", "", ""},
        ArgsCase{"port_close_file",
                 {"--port", "5000", "--close", "--password-file", "pw.txt", "h"},
                 true, 5000, true, "h", "pw.txt", ""},
        ArgsCase{"options_after_host", {"h", "--port", "65535"}, true, 65535, false, "h", "", ""},
        ArgsCase{"no_host", {"--port", "5000"}, false, 0, false, "", "", "no host"},
        ArgsCase{"two_hosts", {"a", "b"}, false, 0, false, "", "", "more than one host"},
        ArgsCase{"port_zero", {"--port", "0", "h"}, false, 0, false, "", "", "bad port"},
        ArgsCase{"port_too_big", {"--port", "65536", "h"}, false, 0, false, "", "", "bad port"},
        ArgsCase{"port_huge", {"--port", "99999999999999", "h"}, false, 0, false, "", "",
                 "bad port"},
        ArgsCase{"port_negative", {"--port", "-1", "h"}, false, 0, false, "", "", "bad port"},
        ArgsCase{"port_not_number", {"--port", "80a", "h"}, false, 0, false, "", "", "bad port"},
        ArgsCase{"port_empty", {"--port", "", "h"}, false, 0, false, "", "", "bad port"},
        ArgsCase{"port_missing_value", {"h", "--port"}, false, 0, false, "", "", "needs a value"},
        ArgsCase{"file_missing_value", {"h", "--password-file"}, false, 0, false, "", "",
                 "needs a value"},
        // A password on the command line would be visible to every user.
        ArgsCase{"password_option_refused", {"--password", "secret", "h"}, false, 0, false, "",
                 "", "unknown option"}),
    CaseName());

// Signing-related parse case: plain versus signed, the address to be signed, and the number of
// tries.
struct SignedArgsCase {
  const char* name;
  std::vector<const char*> args;  // after the program name
  bool ok;
  bool plain;
  std::string address;
  int tries;
  std::string errorPart;  // a part of the message when refused
};

class ParseSignedKnockArgumentsTest : public ::testing::TestWithParam<SignedArgsCase> {};

TEST_P(ParseSignedKnockArgumentsTest, ParsesOrRefuses) {
  const SignedArgsCase& c = GetParam();
  KnockOptions options;
  if (!ParsedAsExpected(c.args, c.ok, c.errorPart, &options)) return;
  EXPECT_EQ(c.plain, options.plain);
  EXPECT_EQ(c.address, options.address);
  EXPECT_EQ(c.tries, options.tries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSignedKnockArgumentsTest,
    ::testing::Values(
        SignedArgsCase{"signed_by_default", {"h"}, true, false, "0.0.0.0", 1, ""},
        SignedArgsCase{"plain", {"--plain", "h"}, true, true, "0.0.0.0", 1, ""},
        SignedArgsCase{"address_and_tries", {"--address", "203.0.113.7", "--tries", "10", "h"},
                       true, false, "203.0.113.7", 10, ""},
        SignedArgsCase{"address_name_refused", {"--address", "myhost", "h"}, false, false, "", 0,
                       "bad address"},
        SignedArgsCase{"address_part_too_big", {"--address", "1.2.3.256", "h"}, false, false, "",
                       0, "bad address"},
        SignedArgsCase{"address_missing_value", {"h", "--address"}, false, false, "", 0,
                       "needs a value"},
        SignedArgsCase{"tries_zero", {"--tries", "0", "h"}, false, false, "", 0, "bad number"},
        SignedArgsCase{"tries_eleven", {"--tries", "11", "h"}, false, false, "", 0, "bad number"},
        SignedArgsCase{"tries_not_number", {"--tries", "2x", "h"}, false, false, "", 0,
                       "bad number"},
        SignedArgsCase{"plain_with_address", {"--plain", "--address", "10.0.0.1", "h"}, false,
                       false, "", 0, "--plain"},
        SignedArgsCase{"plain_with_tries", {"--tries", "2", "--plain", "h"}, false, false, "", 0,
                       "--plain"}),
    CaseName());

// Key-file parse case. portGiven records whether --port appeared, separately from the port value.
struct KeyFileArgsCase {
  const char* name;
  std::vector<const char*> args;  // after the program name
  bool ok;
  std::string keyFile;
  uint16_t port;
  bool portGiven;
  std::string errorPart;  // a part of the message when refused
};

class ParseKeyFileArgumentsTest : public ::testing::TestWithParam<KeyFileArgsCase> {};

// Whether --port was given tells the client to keep it instead of the key
// file's port.
TEST_P(ParseKeyFileArgumentsTest, ParsesOrRefuses) {
  const KeyFileArgsCase& c = GetParam();
  KnockOptions options;
  if (!ParsedAsExpected(c.args, c.ok, c.errorPart, &options)) return;
  EXPECT_EQ(c.keyFile, options.keyFile);
  EXPECT_EQ(c.port, options.port);
  EXPECT_EQ(c.portGiven, options.portGiven);
}

// The port reads 45678 whether or not it was given, so only portGiven tells the two apart. A
// missing value and an empty file name get different messages. A key file cannot be combined with
// --plain or --password-file, but can be combined with --close, --tries, --address and -4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseKeyFileArgumentsTest,
    ::testing::Values(
        KeyFileArgsCase{"key_file", {"--key-file", "alice.ddkey", "h"}, true, "alice.ddkey", 45678,
                        false, ""},
        KeyFileArgsCase{"key_file_and_port", {"--port", "45678", "--key-file", "a.ddkey", "h"},
                        true, "a.ddkey", 45678, true, ""},
        KeyFileArgsCase{"with_close_tries_address_family",
                        {"--key-file", "a.ddkey", "--close", "--tries", "3", "--address",
                         "203.0.113.7", "-4", "h"},
                        true, "a.ddkey", 45678, false, ""},
        KeyFileArgsCase{"no_password_port", {"h"}, true, "", 45678, false, ""},
        KeyFileArgsCase{"missing_value", {"h", "--key-file"}, false, "", 0, false,
                        "needs a value"},
        KeyFileArgsCase{"empty_value", {"--key-file", "", "h"}, false, "", 0, false,
                        "needs a file name"},
        KeyFileArgsCase{"with_plain", {"--key-file", "a.ddkey", "--plain", "h"}, false, "", 0,
                        false, "not with --plain or --password-file"},
        KeyFileArgsCase{"with_password_file", {"--password-file", "p", "--key-file", "k", "h"},
                        false, "", 0, false, "not with --plain or --password-file"}),
    CaseName());

// --help is accepted on its own, without the host every other accepted case needs.
TEST(ParseKnockArguments, HelpNeedsNoHost) {
  const char* argv[] = {"daderi-knock", "--help"};
  KnockOptions options;
  std::string error;
  ASSERT_TRUE(ParseKnockArguments(2, argv, &options, &error));
  EXPECT_TRUE(options.help);
}

struct WarningCase {
  const char* name;
  std::vector<const char*> args;
  bool warned;
};

class AnyAddressWarningTest : public ::testing::TestWithParam<WarningCase> {};

// Only a signed knock for 0.0.0.0 gets the warning, and it says both what
// the risk is and what --address does.
TEST_P(AnyAddressWarningTest, WarnsWhenSigningForAnyAddress) {
  const WarningCase& c = GetParam();
  KnockOptions options;
  // Every warning case must parse; no refusal is expected, so errorPart is empty.
  ASSERT_TRUE(ParsedAsExpected(c.args, true, "", &options));
  const char* warning = AnyAddressWarning(options);
  // A null pointer means no warning; any text returned is then checked for the three phrases
  // below.
  ASSERT_EQ(c.warned, warning != nullptr);
  if (!c.warned) return;
  std::string text = warning;
  EXPECT_NE(std::string::npos, text.find("0.0.0.0"));
  EXPECT_NE(std::string::npos, text.find("Whoever sees it on the way can use it first"));
  EXPECT_NE(std::string::npos, text.find("--address names the sender's public address"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnyAddressWarningTest,
    ::testing::Values(WarningCase{"default", {"host"}, true},
                      WarningCase{"any_address_named", {"--address", "0.0.0.0", "host"}, true},
                      WarningCase{"close", {"--close", "host"}, true},
                      WarningCase{"own_address", {"--address", "203.0.113.7", "host"}, false},
                      WarningCase{"plain", {"--plain", "host"}, false}),
    CaseName());

// Family case. signed4 and signed6 are compared only for the families chosen, so they stay empty
// for a family that is left out.
struct FamilyCase {
  const char* name;
  std::vector<const char*> args;  // after the program name
  bool ok;
  bool ipv4;
  bool ipv6;
  std::string signed4;  // the address field of a knock over IPv4, over IPv6
  std::string signed6;
  std::string errorPart;  // a part of the message when refused
};

class KnockFamilyChoiceTest : public ::testing::TestWithParam<FamilyCase> {};

// Both families unless -4 or -6 says otherwise, or an --address of one family
// makes a knock over the other one that could only fail.
TEST_P(KnockFamilyChoiceTest, ChoosesFamiliesAndAddressFields) {
  const FamilyCase& c = GetParam();
  KnockOptions options;
  if (!ParsedAsExpected(c.args, c.ok, c.errorPart, &options)) return;
  KnockFamilies families = ChosenFamilies(options);
  EXPECT_EQ(c.ipv4, families.ipv4);
  EXPECT_EQ(c.ipv6, families.ipv6);
  // SignedAddressFor is asked with false for the IPv4 knock and with true for the IPv6 knock.
  if (families.ipv4) {
    EXPECT_EQ(c.signed4, SignedAddressFor(options, false));
  }
  if (families.ipv6) {
    EXPECT_EQ(c.signed6, SignedAddressFor(options, true));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnockFamilyChoiceTest,
    ::testing::Values(
        FamilyCase{"default_both", {"h"}, true, true, true, "0.0.0.0", "::", ""},
        FamilyCase{"only_4", {"-4", "h"}, true, true, false, "0.0.0.0", "", ""},
        FamilyCase{"only_6", {"h", "-6"}, true, false, true, "", "::", ""},
        FamilyCase{"4_and_6", {"-4", "-6", "h"}, false, false, false, "", "", "exclude each other"},
        FamilyCase{"4_twice", {"-4", "-4", "h"}, true, true, false, "0.0.0.0", "", ""},
        FamilyCase{"plain_6", {"--plain", "-6", "h"}, true, false, true, "", "::", ""},
        FamilyCase{"address_4_keeps_to_4", {"--address", "203.0.113.7", "h"}, true, true, false,
                   "203.0.113.7", "", ""},
        FamilyCase{"address_6_keeps_to_6", {"--address", "2001:DB8:0:0::7", "h"}, true, false,
                   true, "", "2001:db8::7", ""},
        FamilyCase{"address_6_with_6", {"-6", "--address", "2001:db8::7", "h"}, true, false, true,
                   "", "2001:db8::7", ""},
        FamilyCase{"address_6_with_4", {"-4", "--address", "2001:db8::7", "h"}, false, false,
                   false, "", "", "not of the family -4"},
        FamilyCase{"address_4_with_6", {"--address", "198.51.100.4", "-6", "h"}, false, false,
                   false, "", "", "not of the family -6"},
        FamilyCase{"any_6_goes_both_ways", {"--address", "::", "h"}, true, true, true, "0.0.0.0",
                   "::", ""},
        FamilyCase{"any_4_with_6", {"--address", "0.0.0.0", "-6", "h"}, true, false, true, "",
                   "::", ""},
        FamilyCase{"mapped_refused", {"--address", "::ffff:192.0.2.1", "h"}, false, false, false,
                   "", "", "bad address"}),
    CaseName());

// "::" names no address as 0.0.0.0 does, so it gets the same warning.
TEST(AnyAddressWarning, AlsoForTheIPv6AnyAddress) {
  KnockOptions options;
  ASSERT_TRUE(ParsedAsExpected({"--address", "0:0::0", "h"}, true, "", &options));
  // The spelling 0:0::0 is stored as ::, the same compressed form as in the family table.
  EXPECT_EQ("::", options.address);
  EXPECT_NE(nullptr, AnyAddressWarning(options));
  // The same options object is parsed again with a specific IPv6 address, which must not be warned
  // about.
  ASSERT_TRUE(ParsedAsExpected({"--address", "2001:db8::7", "h"}, true, "", &options));
  EXPECT_EQ(nullptr, AnyAddressWarning(options));
}

// Stream case: raw file bytes, the password expected from them, and whether CheckPassword accepts
// the result.
struct StreamCase {
  const char* name;
  std::string input;
  std::string password;
  bool acceptable;
};

class ReadPasswordStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ReadPasswordStreamTest, StripsOneLineEndAndChecksLength) {
  const StreamCase& c = GetParam();
  ScopedTempDir dir;
  std::string path = dir.File("pw");
  WriteFileBytes(path, c.input);
  // Opened in binary mode, so CR and LF bytes reach the reader exactly as written.
  FILE* in = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, in);
  std::string password;
  // Reading is expected to succeed even for inputs CheckPassword later refuses; only CheckPassword
  // judges length and emptiness.
  EXPECT_TRUE(ReadPasswordStream(in, &password));
  fclose(in);
  std::string error;
  EXPECT_EQ(c.acceptable, CheckPassword(password, &error)) << error;
  // The read text is compared only when accepted, since the refused cases give no expected
  // password.
  if (c.acceptable) {
    EXPECT_EQ(c.password, password);
  }
}

// 511 bytes is the longest accepted password; one more byte is refused even when a line end
// follows.
const std::string k511(511, 'p');

// Exactly one trailing LF or CRLF is removed. A lone CR, a second LF and any blanks stay in the
// password. Empty text, text that is only a line end, 512 or more bytes, and a 100000-byte file
// are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPasswordStreamTest,
    ::testing::Values(
        StreamCase{"plain", "OpenSesame123456", "OpenSesame123456", true},
        StreamCase{"lf", "OpenSesame123456\n", "OpenSesame123456", true},
        StreamCase{"crlf", "OpenSesame123456\r\n", "OpenSesame123456", true},
        StreamCase{"only_one_line_end", "pass\n\n", "pass\n", true},
        StreamCase{"lone_cr_kept", "pass\r", "pass\r", true},
        StreamCase{"blanks_kept", " pass \n", " pass ", true},
        StreamCase{"empty", "", "", false},
        StreamCase{"only_line_end", "\r\n", "", false},
        StreamCase{"511_bytes_crlf", k511 + "\r\n", k511, true},
        StreamCase{"512_bytes", k511 + "p", "", false},
        StreamCase{"512_bytes_lf", k511 + "p\n", "", false},
        StreamCase{"long_file", std::string(100000, 'x'), "", false}),
    CaseName());

}  // namespace
