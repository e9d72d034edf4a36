/*
 * Tests reading and writing the whitelist file. ReadWhitelistPair is checked for address and
 * expiry pairs and for the fields after them on the same line, and FormatWhitelistFields for text
 * that reads back unchanged. The address checks IsLenientDottedIPv4 and IsIPv6EntryText, the
 * log-safe text of PrintableToken, and ReplaceFileContent's write through a temporary file are
 * tested too. Bytes are written exactly into a scoped temporary directory and read until the first
 * read that fails, so each case shows both the pairs taken and where reading stops.
 */
#include "whitelist_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform_facts.h"
#include "test_support.h"

namespace {

typedef std::vector<std::pair<std::string, TimeValue>> Pairs;

// Every pair a file yields before the first read that fails.
Pairs ReadAllPairs(const std::string& bytes) {
  ScopedTempDir dir;
  std::string path = dir.File("Daderi_whitelist.txt");
  WriteFileBytes(path, bytes);
  Pairs pairs;
  // Binary mode keeps every \r byte, so the reader itself must treat line ends as blanks.
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return pairs;
  WhitelistPair pair;
  // The address is built from length rather than the terminating zero, so NUL bytes inside a token
  // survive.
  while (ReadWhitelistPair(file, &pair))
    pairs.emplace_back(std::string(pair.address, pair.length), pair.expireTime);
  fclose(file);
  return pairs;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  Pairs expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// The longest address a pair holds, 127 characters, as the long-token cases show.
const std::string k127(127, 'a');

// Reading behaves like "%127s %lld". A token is a run of non-blanks of up to 127 characters, and
// the rest of a longer token is read as the expiry. The expiry is a signed 64-bit number that ends
// at the first non-digit, so "123abc 456" gives 123, then the address abc with 456. An expiry that
// is missing, has a sign with no digits, or lies out of range ends the read.
const ReadCase kReadCases[] = {
    {"LinesWithCrLf", "10.0.0.1 100\r\n10.0.0.2 200\r\n", {{"10.0.0.1", 100}, {"10.0.0.2", 200}}},
    {"AnyBlanksSeparate",
     "\t10.0.0.1 \t 100\n\n\v\f  10.0.0.2\t200",
     {{"10.0.0.1", 100}, {"10.0.0.2", 200}}},
    {"LineEndsAreOnlyBlanks",
     "10.0.0.1\r\n100 10.0.0.2\r\n\r\n200",
     {{"10.0.0.1", 100}, {"10.0.0.2", 200}}},
    {"ExpiryNotANumberStopsTheRead",
     "10.0.0.1 100\r\n10.0.0.9 abc\r\n10.0.0.3 300\r\n",
     {{"10.0.0.1", 100}}},
    {"LoneAddressAtTheEnd", "10.0.0.1 100\r\n10.0.0.2\r\n", {{"10.0.0.1", 100}}},
    {"SignedExpiries", "10.0.0.1 -5 10.0.0.2 +7", {{"10.0.0.1", -5}, {"10.0.0.2", 7}}},
    {"SignWithoutDigitsStops", "10.0.0.1 - 5", {}},
    {"NumberEndsAtTheFirstNonDigit", "10.0.0.1 123abc 456", {{"10.0.0.1", 123}, {"abc", 456}}},
    {"LongTokenLeavesItsRestAsTheExpiry", std::string(200, 'a') + " 100\r\n", {}},
    {"LongTokenWhoseRestIsDigits",
     std::string(127, 'a') + "42 10.0.0.1 7",
     {{k127, 42}, {"10.0.0.1", 7}}},
    {"LargestAndSmallestExpiry",
     "a 9223372036854775807 b -9223372036854775808",
     {{"a", INT64_MAX}, {"b", INT64_MIN}}},
    {"ExpiryPast2038IsRead", "a 2147483648 b 2208988800 c -2147483649",
     {{"a", 2147483648LL}, {"b", 2208988800LL}, {"c", -2147483649LL}}},
    {"ExpiryBeyond64BitsStops", "a 1 b 9223372036854775808 c 3", {{"a", 1}}},
    {"NegativeExpiryBeyond64BitsStops", "a 1 b -9223372036854775809 c 3", {{"a", 1}}},
    {"HugeExpiryStops", "a 1 b 99999999999999999999999999 c 3", {{"a", 1}}},
    {"EmptyFile", "", {}},
    {"OnlyBlanks", " \r\n\t\r\n", {}},
    {"NulByteStaysInTheToken",
     std::string("10.0.0.1\0x 100", 14),
     {{std::string("10.0.0.1\0x", 10), 100}}},
};

class ReadPairs : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadPairs, YieldsThePairsBeforeTheFirstFailedRead) {
  EXPECT_EQ(GetParam().expected, ReadAllPairs(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(WhitelistFile, ReadPairs, ::testing::ValuesIn(kReadCases), CaseName());

// ---- the fields after the expiry ----

struct Read {
  std::string address;
  TimeValue expireTime;
  std::string key, ports, others;
  // Compares all five parts, so EXPECT_EQ reports any difference in a whole record.
  bool operator==(const Read& o) const {
    return address == o.address && expireTime == o.expireTime && key == o.key &&
           ports == o.ports && others == o.others;
  }
};

void PrintTo(const Read& r, std::ostream* out) {
  *out << "{" << r.address << " " << r.expireTime << " key=" << r.key << " ports=" << r.ports
       << " others=" << r.others << "}";
}

// Every pair with its fields, read with one pair as the readers do.
std::vector<Read> ReadAllWithFields(const std::string& bytes) {
  ScopedTempDir dir;
  std::string path = dir.File("Daderi_whitelist.txt");
  WriteFileBytes(path, bytes);
  std::vector<Read> read;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return read;
  WhitelistPair pair;
  // One pair serves every read, so each read must clear the fields left from earlier lines.
  while (ReadWhitelistPair(file, &pair))
    read.push_back({std::string(pair.address, pair.length), pair.expireTime, pair.key, pair.ports,
                    pair.otherFields});
  fclose(file);
  return read;
}

struct FieldCase {
  const char* name;
  std::string bytes;
  std::vector<Read> expected;
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

// Exactly kMostFieldChars characters long, the longest field that is kept whole.
const std::string kLongest = "note=" + std::string(kMostFieldChars - 5, 'x');

// A token containing = after the expiry is a field of that line. The first token without = is the
// next address, and a line end closes the fields, so key=k on the next line is an address. key and
// ports are taken apart, and every other field goes into others in its order, joined by single
// blanks. A field over kMostFieldChars is cut to that length with its name counted.
const FieldCase kFieldCases[] = {
    {"NoFieldsReadsAsBefore", "10.0.0.1 100\r\n", {{"10.0.0.1", 100, "", "", ""}}},
    {"KeyAndPortsBelongToTheirLineOnly",
     "10.0.0.1 100 key=alice ports=tcp/22,udp/53\r\n10.0.0.2 200\r\n",
     {{"10.0.0.1", 100, "alice", "tcp/22,udp/53", ""}, {"10.0.0.2", 200, "", "", ""}}},
    {"AnyOrderAndEveryBlankOfTheLine",
     "10.0.0.1 100\tports=rdp\vkey=bob\f \r\n",
     {{"10.0.0.1", 100, "bob", "rdp", ""}}},
    {"UnknownFieldsAreKeptAsWrittenInOrder",
     "10.0.0.1 100 x=1 key=k note=a=b y=\r\n",
     {{"10.0.0.1", 100, "k", "", "x=1 note=a=b y="}}},
    {"FieldOnTheNextLineIsThatLinesAddress",
     "10.0.0.1 100\r\nkey=k 200\r\n",
     {{"10.0.0.1", 100, "", "", ""}, {"key=k", 200, "", "", ""}}},
    {"EachLineItsOwnFields",
     "10.0.0.1 100 key=a\n10.0.0.2 200 ports=ssh\n",
     {{"10.0.0.1", 100, "a", "", ""}, {"10.0.0.2", 200, "", "ssh", ""}}},
    {"TokenWithoutEqualsIsTheNextAddress",
     "10.0.0.1 100 key=a 10.0.0.2 200 ports=ssh\r\n",
     {{"10.0.0.1", 100, "a", "", ""}, {"10.0.0.2", 200, "", "ssh", ""}}},
    {"NextAddressMayTakeItsExpiryFromTheNextLine",
     "10.0.0.1 100 key=a 10.0.0.2\r\n200\r\n",
     {{"10.0.0.1", 100, "a", "", ""}, {"10.0.0.2", 200, "", "", ""}}},
    {"NextAddressWithoutExpiryStopsTheRead", "10.0.0.1 100 key=a 10.0.0.2\r\n",
     {{"10.0.0.1", 100, "a", "", ""}}},
    {"FieldsAfterTheNextAddressAreNotItsExpiry", "10.0.0.1 100 10.0.0.2 key=a 200\r\n",
     {{"10.0.0.1", 100, "", "", ""}}},
    {"FieldLongerThanAnAddressIsKeptWhole",
     "10.0.0.1 100 note=" + std::string(300, 'y') + " key=k\r\n",
     {{"10.0.0.1", 100, "k", "", "note=" + std::string(300, 'y')}}},
    {"OverlongFieldIsCutAndTheLineReadOn",
     "10.0.0.1 100 " + kLongest + "zzzz key=k\r\n10.0.0.2 200\r\n",
     {{"10.0.0.1", 100, "k", "", kLongest}, {"10.0.0.2", 200, "", "", ""}}},
    {"OverlongPortsAreCutToo",
     "10.0.0.1 100 ports=" + std::string(2000, '1') + "\r\n",
     {{"10.0.0.1", 100, "", std::string(kMostFieldChars - 6, '1'), ""}}},
    {"EqualsAsTheLastCharacterOfALongestTokenMakesAField",
     "10.0.0.1 100 " + std::string(126, 'n') + "=v 10.0.0.2 200",
     {{"10.0.0.1", 100, "", "", std::string(126, 'n') + "=v"}, {"10.0.0.2", 200, "", "", ""}}},
    // As "%127s %lld" would: the first 127 characters are the next address
    // and the rest is no expiry.
    {"EqualsBeyondALongestTokenKeepsTheStreamReading",
     "10.0.0.1 100 " + std::string(127, 'n') + "=v 200",
     {{"10.0.0.1", 100, "", "", ""}}},
    {"NulBytesStayInTheField",
     std::string("10.0.0.1 100 key=a\0b\r\n", 22),
     {{"10.0.0.1", 100, std::string("a\0b", 3), "", ""}}},
};

class ReadFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReadFields, BelongToThePairOfTheirLine) {
  EXPECT_EQ(GetParam().expected, ReadAllWithFields(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(WhitelistFile, ReadFields, ::testing::ValuesIn(kFieldCases), CaseName());

// What is left of a cut list may read as a list the line does not hold.
TEST(WhitelistFile, PortsLongerThanTheBoundAreMarkedCut) {
  // The first line's ports field is exactly kMostFieldChars characters long; the second has one
  // character more, so its ports are cut to the same text and marked as cut.
  const std::string longest = "ports=" + std::string(kMostFieldChars - 6, '1');
  ScopedTempDir dir;
  std::string path = dir.File("Daderi_whitelist.txt");
  WriteFileBytes(path, "a 1 " + longest + "\r\nb 2 " + longest + "1\r\nc 3 x=" +
                           std::string(kMostFieldChars, 'x') + "\r\n");
  FILE* file = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  WhitelistPair pair;
  ASSERT_TRUE(ReadWhitelistPair(file, &pair));
  EXPECT_FALSE(pair.portsCut);
  ASSERT_TRUE(ReadWhitelistPair(file, &pair));
  EXPECT_TRUE(pair.portsCut);
  EXPECT_EQ(longest.substr(6), pair.ports);
  ASSERT_TRUE(ReadWhitelistPair(file, &pair));
  EXPECT_FALSE(pair.portsCut) << "each line has its own fields";
  EXPECT_FALSE(ReadWhitelistPair(file, &pair));
  fclose(file);
}

TEST(WhitelistFile, FormattedFieldsReadBackAsTheyWereGiven) {
  const struct {
    std::string key, ports, others, text;
  } cases[] = {
      {"", "", "", ""},
      {"alice", "", "", " key=alice"},
      {"", "tcp/22,udp/53", "", " ports=tcp/22,udp/53"},
      {"", "", "x=1 y=2", " x=1 y=2"},
      {"bob.ops_1-x", "tcp/3389,udp/3389", "x=1", " key=bob.ops_1-x ports=tcp/3389,udp/3389 x=1"},
  };
  for (const auto& c : cases) {
    // Each nonempty field gets one leading blank, in the order key, ports, others; all three empty
    // give an empty text.
    std::string fields = FormatWhitelistFields(c.key, c.ports, c.others);
    EXPECT_EQ(c.text, fields);
    // The second line shows that no field carries over to a line without fields.
    EXPECT_EQ((std::vector<Read>{{"10.0.0.1", 100, c.key, c.ports, c.others},
                                 {"10.0.0.2", 200, "", "", ""}}),
              ReadAllWithFields("10.0.0.1 100" + fields + "\r\n10.0.0.2 200\r\n"))
        << c.text;
  }
}

WhitelistPair PairOf(const std::string& token) {
  WhitelistPair pair = {};
  // copy takes one byte less than the array holds, leaving room for the zero, and length keeps any
  // NUL bytes inside the token.
  pair.length = token.copy(pair.address, sizeof pair.address - 1);
  pair.address[pair.length] = '\0';
  return pair;
}

TEST(WhitelistFile, OnlyPlainDottedIPv4PassesTheCheck) {
  for (const char* good : {"10.0.0.1", "192.168.1.20", "0.0.0.0", "255.255.255.255", "010.0.0.1"})
    EXPECT_TRUE(IsLenientDottedIPv4(PairOf(good))) << good;
  // Leading zeros pass up to three digits per part, as 010 shows. Four digits, a part over 255,
  // networks, ranges, lists, quotes, ports, blanks, signs and a NUL byte counted in the length all
  // fail.
  const std::vector<std::string> bads = {"any",
                                         "localsubnet",
                                         "10.0.0.0/8",
                                         "10.0.0.1-10.0.0.9",
                                         "10.0.0.1,any",
                                         "\"10.0.0.1\"",
                                         "10.0.0.1\"",
                                         "256.0.0.1",
                                         "1.2.3.999",
                                         "1.2.3",
                                         "1.2.3.4.5",
                                         "1..2.3",
                                         "1.2.3.4.",
                                         ".1.2.3",
                                         "0001.2.3.4",
                                         "1.2.3.4 ",
                                         "",
                                         "10.0.0.1:80",
                                         "+1.2.3.4",
                                         "1.2.3.-4",
                                         std::string("10.0.0.1\0", 9)};
  for (const std::string& bad : bads) EXPECT_FALSE(IsLenientDottedIPv4(PairOf(bad))) << bad;
}

// The file holds what the program writes for an IPv6 entry and nothing else:
// one spelling per address, a /64 network only with its host bits clear.
TEST(WhitelistFile, OnlyTheOneTextOfAnIPv6EntryPassesItsCheck) {
  const struct {
    const char* token;
    bool taken;
  } cases[] = {
      {"2001:db8::7", true},
      {"2001:db8:1:2::/64", true},
      {"::1", true},
      {"::/64", true},
      {"fe80::1", true},
      {"2001:db8:0:1:1:1:1:1", true},
      {"2001:DB8::7", false},                 // upper case
      {"2001:0db8::7", false},                // leading zero
      {"2001:db8:0:0:0:0:0:7", false},        // not compressed
      {"2001:db8::0:7", false},               // not the longest run
      {"2001:db8:0:1:1:1:1:1::", false},      // nine groups
      {"::ffff:10.0.0.1", false},             // an IPv4 sender in disguise
      {"::ffff:a00:1", false},
      {"::10.0.0.1", false},                  // embedded IPv4 is not how it is written
      {"fe80::1%eth0", false},                // zone
      {"fe80::1%25", false},
      {"2001:db8:1:2::/48", false},           // other prefixes
      {"2001:db8:1:2::/128", false},
      {"2001:db8:1:2::/0", false},
      {"2001:db8:1:2::/064", false},
      {"2001:db8:1:2::1/64", false},          // host bits set
      {"2001:db8:1:2::/64/64", false},
      {"/64", false},
      {"2001:db8::7,any", false},
      {"2001:db8::7-2001:db8::9", false},
      {"[2001:db8::7]", false},
      {"10.0.0.1", false},                    // IPv4 has its own check
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.taken, IsIPv6EntryText(PairOf(c.token))) << c.token;
  // The NUL byte is part of the length, so the text is more than ::1.
  EXPECT_FALSE(IsIPv6EntryText(PairOf(std::string("::1\0", 4))));
}

TEST(WhitelistFile, PrintableTokenCannotForgeALogLine) {
  EXPECT_EQ("any", PrintableToken(PairOf("any")));
  // The literal is split so that each hex escape ends before the next letter, since \x1bb would
  // read as one escape. 0x1b, 0x7f, 0x85, NUL and 0xff each become ?.
  EXPECT_EQ("a?b?c?d?e?", PrintableToken(PairOf(std::string("a\x1b"
                                                            "b\x7f"
                                                            "c\x85"
                                                            "d\0e\xff",
                                                            10))));
  // A token longer than 48 characters keeps its first 48 and gains "..."; a token of exactly 48 is
  // kept whole.
  EXPECT_EQ(std::string(48, 'x') + "...", PrintableToken(PairOf(std::string(127, 'x'))));
  EXPECT_EQ(std::string(48, 'x'), PrintableToken(PairOf(std::string(48, 'x'))));
}

class ReplaceFile : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  std::string path = dir.File("Daderi_whitelist.txt");
  // The tests expect the temporary file under this name, beside the target.
  std::string temp = dir.File("Daderi_whitelist.new");
};

TEST_F(ReplaceFile, WritesCrLfLinesOverTheOldContentAndLeavesNoTemporaryFile) {
  unsigned long error = 0;
  WriteFileBytes(path, "old content that is longer than the new one\r\n");
  // Each \n is written as \r\n, and nothing of the longer old content is left.
  EXPECT_TRUE(ReplaceFileContent(path.c_str(), "10.0.0.1 100\n10.0.0.2 200\n", &error));
  EXPECT_EQ("10.0.0.1 100\r\n10.0.0.2 200\r\n", ReadFileBytes(path));
  // Empty content still leaves an empty file in place.
  EXPECT_TRUE(ReplaceFileContent(path.c_str(), "", &error));
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ("", ReadFileBytes(path));
  EXPECT_FALSE(FileExists(temp));
}

TEST_F(ReplaceFile, MissingDirectoryCreatesNothing) {
  unsigned long error = 0;
  std::string missing = dir.File("gone") + "/Daderi_whitelist.txt";
  // Nothing is written, no directory is made, and error holds a nonzero code.
  EXPECT_FALSE(ReplaceFileContent(missing.c_str(), "10.0.0.1 100\n", &error));
  EXPECT_NE(0ul, error);
  EXPECT_FALSE(FileExists(dir.File("gone")));
}

TEST_F(ReplaceFile, TemporaryFileThatCannotBeWrittenKeepsTheOldFile) {
  unsigned long error = 0;
  WriteFileBytes(path, "10.0.0.1 100\r\n");
  // A directory where the temporary file belongs makes its open fail with the platform's error for
  // opening a directory to write.
  std::filesystem::create_directory(temp);
  EXPECT_FALSE(ReplaceFileContent(path.c_str(), "10.0.0.2 200\n", &error));
  EXPECT_EQ(ErrorOpeningADirectoryToWrite(), error);
  EXPECT_EQ("10.0.0.1 100\r\n", ReadFileBytes(path));
}

TEST_F(ReplaceFile, RenameThatFailsRemovesTheTemporaryFile) {
  unsigned long error = 0;
  std::filesystem::create_directory(path);  // nothing can be renamed over it
  EXPECT_FALSE(ReplaceFileContent(path.c_str(), "10.0.0.2 200\n", &error));
  EXPECT_NE(0ul, error);
  EXPECT_FALSE(FileExists(temp));
}

// A target named like the temporary file still gets a temporary file of its own.
TEST_F(ReplaceFile, TargetNamedLikeTheTemporaryFileIsReplacedToo) {
  unsigned long error = 0;
  WriteFileBytes(temp, "old\r\n");
  EXPECT_TRUE(ReplaceFileContent(temp.c_str(), "10.0.0.3 300\n", &error));
  EXPECT_EQ("10.0.0.3 300\r\n", ReadFileBytes(temp));
}

}  // namespace
