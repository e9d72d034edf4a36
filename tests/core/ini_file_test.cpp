// One table of INI cases for both builds: in the windows build it runs against
// the Windows profile functions, natively against our own implementation, so
// both must give the same results and leave the same bytes on disk.
#include "ini_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Chooses which INI call a case makes and so which expected fields apply to it.
enum class Op { kReadText, kReadInt, kWrite };

// Where the INI path points.
enum class Place { kFile, kReadOnlyFile, kInMissingDirectory, kDirectory };

// One struct serves all three operations; the builders below leave the fields an operation does
// not use at zero, null or empty.
struct IniCase {
  const char* name;
  Op op;
  std::optional<std::string> before;  // the file's bytes; none: no file
  const char* section;
  const char* key;
  const char* text;  // kReadText: the default; kWrite: the value
  int32_t number;    // kReadInt: the default
  uint32_t size;     // kReadText: the buffer size
  Place place;
  std::string expectedText;                 // kReadText
  int32_t expectedNumber;                   // kReadInt
  bool expectedWritten;                     // kWrite
  std::optional<std::string> expectedAfter;  // kWrite: the bytes; none: as before
};

// An empty optional: no file before the call, or no file expected afterwards.
const std::optional<std::string> kNoFile;

IniCase ReadText(const char* name, std::optional<std::string> before, const char* section,
                 const char* key, const char* defaultText, uint32_t size, std::string expected,
                 Place place = Place::kFile) {
  // expectedAfter is left empty, so the check falls back to the bytes before, because a read must
  // not change the file.
  return {name, Op::kReadText, std::move(before), section, key, defaultText, 0, size,
          place, std::move(expected), 0, false, std::nullopt};
}

IniCase ReadInt(const char* name, std::optional<std::string> before, const char* section,
                const char* key, int32_t defaultValue, int32_t expected) {
  // Integer reads take no text and no buffer and always use a plain file.
  return {name, Op::kReadInt, std::move(before), section, key, nullptr, defaultValue, 0,
          Place::kFile, "", expected, false, std::nullopt};
}

// An integer value as the only key of section Auth.
IniCase IntValue(const char* name, const std::string& valueText, int32_t expected) {
  // The default 77 differs from every parsed result in this table, so a case can tell "default
  // used" apart from "value read": "" gives 77 but "abc" gives 0.
  return ReadInt(name, "[Auth]\r\nTTL=" + valueText + "\r\n", "Auth", "TTL", 77, expected);
}

IniCase Write(const char* name, std::optional<std::string> before, const char* section,
              const char* key, const char* value, bool written, std::optional<std::string> after,
              Place place = Place::kFile) {
  // An empty expectedAfter means the file must keep its earlier bytes, or still not exist when
  // there was none.
  return {name, Op::kWrite, std::move(before), section, key, value, 0, 0,
          place, "", 0, written, std::move(after)};
}

// Longer than 255, so reads with a 256-byte buffer show the cut while writes show the value kept
// whole.
const std::string kLongValue(300, 'p');

// Text cuts leave room for the terminator: buffer 4 turns "abcdef" into "abc", and buffer 1 gives
// "". Unlike ParseFormNumber, integers wrap at 32 bits instead of clamping: 99999999999 minus 23 ×
// 4294967296 is 1215752191, 0x100000005 keeps only 5, and 2147483648 becomes INT32_MIN. Writing
// rewrites the file in one form unless the value is unchanged.
const IniCase kCases[] = {
    // Text: absent parts give the default, cut to the buffer like any text.
    ReadText("TextNoFile", kNoFile, "Auth", "Password", "dflt", 256, "dflt"),
    ReadText("TextNoSection", "[Other]\r\nPassword=x\r\n", "Auth", "Password", "dflt", 256, "dflt"),
    ReadText("TextNoKey", "[Auth]\r\nTTL=60\r\n", "Auth", "Password", "dflt", 256, "dflt"),
    ReadText("TextKeyWithoutEquals", "[Auth]\r\nPassword\r\n", "Auth", "Password", "dflt", 256,
             "dflt"),
    ReadText("TextDefaultCut", kNoFile, "Auth", "Password", "abcdef", 4, "abc"),
    ReadText("TextDefaultLosesTrailingBlanks", kNoFile, "Auth", "Password", "dflt  ", 256, "dflt"),
    ReadText("TextNullDefaultIsEmpty", kNoFile, "Auth", "Password", nullptr, 256, ""),
    // Text: present values.
    ReadText("TextEmptyValue", "[Auth]\r\nPassword=\r\n", "Auth", "Password", "dflt", 256, ""),
    ReadText("TextBlankValue", "[Auth]\r\nPassword= \t \r\n", "Auth", "Password", "dflt", 256, ""),
    ReadText("TextOverlongCutTo255", "[Auth]\r\nPassword=" + kLongValue + "\r\n", "Auth",
             "Password", "dflt", 256, std::string(255, 'p')),
    ReadText("TextCutToSmallBuffer", "[Auth]\r\nPassword=abcdef\r\n", "Auth", "Password", "d", 4,
             "abc"),
    ReadText("TextOneByteBuffer", "[Auth]\r\nPassword=abcdef\r\n", "Auth", "Password", "d", 1, ""),
    ReadText("TextNamesIgnoreCase", "[aUTH]\r\npassWORD=x\r\n", "Auth", "Password", "d", 256, "x"),
    ReadText("TextBlanksAroundNamesAndValue",
             "  [ Auth ] ; note\r\n\t Password \v= \f a  b \t\x1a\r\n", "Auth", "Password", "d",
             256, "a  b"),
    ReadText("TextLookupNameTrimmed", "[Auth]\r\nPassword=x\r\n", " Auth ", "Password ", "d", 256,
             "x"),
    ReadText("TextControlCharactersKept", "[Auth]\r\nPassword=\x01x\x1f\r\n", "Auth", "Password",
             "d", 256, "\x01x\x1f"),
    ReadText("TextSurroundingQuotesRemoved", "[Auth]\r\nPassword=\" a 'b' \"\r\n", "Auth",
             "Password", "d", 256, " a 'b' "),
    ReadText("TextSingleQuotesRemoved", "[Auth]\r\nPassword='x'\r\n", "Auth", "Password", "d", 256,
             "x"),
    ReadText("TextUnpairedQuotesKept", "[Auth]\r\nPassword=\"x'\r\n", "Auth", "Password", "d", 256,
             "\"x'"),
    ReadText("TextQuotedValueCut", "[Auth]\r\nPassword=\"abcdef\"\r\n", "Auth", "Password", "d", 7,
             "abcde"),
    ReadText("TextEqualsAndSemicolonInValue", "[Auth]\r\nPassword=a=b;c\r\n", "Auth", "Password",
             "d", 256, "a=b;c"),
    ReadText("TextCommentLineIsNoKey", "[Auth]\r\n;Password=x\r\n", "Auth", "Password", "d", 256,
             "d"),
    ReadText("TextFirstDuplicateKeyWins", "[Auth]\r\nTTL=1\r\nTTL=2\r\n", "Auth", "TTL", "d", 256,
             "1"),
    ReadText("TextFirstDuplicateSectionWins", "[Auth]\r\nTTL=1\r\n[auth]\r\nPort=2\r\n", "Auth",
             "Port", "d", 256, "d"),
    ReadText("TextUnclosedHeaderIsNoSection", "[Auth\r\nPassword=x\r\n", "Auth", "Password", "d",
             256, "d"),
    ReadText("TextLastBracketEndsHeader", "[a]b]\r\nPassword=x\r\n", "a]b", "Password", "d", 256,
             "x"),
    ReadText("TextAnyLineEnd", "[Auth]\nTTL=1\rPassword=x", "Auth", "Password", "d", 256, "x"),
    ReadText("TextUtf8MarkSkipped", "\xEF\xBB\xBF[Auth]\r\nPassword=x\r\n", "Auth", "Password",
             "d", 256, "x"),
    ReadText("TextKeysBeforeAnySection", "Password=top\r\n[Auth]\r\n", "", "Password", "d", 256,
             "top"),
    ReadText("TextGarbage", std::string("\x00\xff]=[\r\n\x1a[=\x00", 11), "Auth", "Password", "d",
             256, "d"),
    ReadText("TextInMissingDirectory", kNoFile, "Auth", "Password", "dflt", 256, "dflt",
             Place::kInMissingDirectory),
    ReadText("TextOnDirectory", kNoFile, "Auth", "Password", "dflt", 256, "dflt",
             Place::kDirectory),

    // Integers: absent parts or an empty value give the default.
    ReadInt("IntNoFile", kNoFile, "Auth", "TTL", 77, 77),
    ReadInt("IntNoSection", "[Other]\r\nTTL=5\r\n", "Auth", "TTL", 77, 77),
    ReadInt("IntNoKey", "[Auth]\r\nPort=5\r\n", "Auth", "TTL", -9, -9),
    IntValue("IntEmpty", "", 77),
    IntValue("IntBlank", "  ", 77),
    IntValue("IntEmptyQuotes", "\"\"", 77),
    // Integers: the text up to the first character that is no digit.
    IntValue("IntPlain", "12", 12),
    IntValue("IntLeadingBlank", " 12", 12),
    IntValue("IntTrailingLetter", " 12x", 12),
    IntValue("IntLetters", "abc", 0),
    IntValue("IntNegative", "-5", -5),
    IntValue("IntPlus", "+7", 7),
    IntValue("IntZero", "0", 0),
    IntValue("IntSignThenBlank", "- 5", 0),
    IntValue("IntTwoSigns", "+-5", 0),
    IntValue("IntExponent", "1e3", 1),
    IntValue("IntLeadingControl", "\x01-5", -5),
    IntValue("IntQuoted", "\"12\"", 12),
    IntValue("IntLeadingZero", "010", 10),
    IntValue("IntHex", "0x10", 16),
    IntValue("IntNegativeHex", "-0x1f", -31),
    IntValue("IntHexUpperX", "0X10", 0),
    IntValue("IntHexNoDigits", "0x", 0),
    IntValue("IntBinary", "0b101", 5),
    IntValue("IntOctal", "0o17", 15),
    IntValue("IntOctalBadDigit", "0o8", 0),
    // Integers: 32-bit wrap-around, and at most 29 characters are looked at.
    IntValue("IntMax", "2147483647", 2147483647),
    IntValue("IntMaxPlusOne", "2147483648", INT32_MIN),
    IntValue("IntMin", "-2147483648", INT32_MIN),
    IntValue("IntMinMinusOne", "-2147483649", 2147483647),
    IntValue("IntUnsignedMax", "4294967295", -1),
    IntValue("IntUnsignedMaxPlusOne", "4294967296", 0),
    IntValue("IntOverflow", "99999999999", 1215752191),
    IntValue("IntHexOverflow", "0x100000005", 5),
    IntValue("IntOverlong", "12345678901234567890123456789012345", 1849262357),

    // Writing: new file, new section, new key, existing key.
    Write("WriteNewFile", kNoFile, "Auth", "Port", "45678", true, "[Auth]\r\nPort=45678\r\n"),
    Write("WriteEmptyFile", "", "Auth", "Port", "1", true, "[Auth]\r\nPort=1\r\n"),
    Write("WriteSecondKeyAppended", "[Auth]\r\nPort=45678\r\n", "Auth", "Password", "pw", true,
          "[Auth]\r\nPort=45678\r\nPassword=pw\r\n"),
    Write("WriteExistingKeyKeepsPlace", "[Auth]\r\nPort=1\r\nTTL=2\r\n", "Auth", "Port", "9", true,
          "[Auth]\r\nPort=9\r\nTTL=2\r\n"),
    Write("WriteKeyNameIgnoresCase", "[AUTH]\r\nport=1\r\n", "Auth", "Port", "9", true,
          "[AUTH]\r\nport=9\r\n"),
    Write("WriteNewKeyAtEndOfItsSection",
          "[Auth]\r\nPort=1\r\n; kept\r\n\r\n[Other]\r\nX=1\r\n", "Auth", "TTL", "60", true,
          "[Auth]\r\nPort=1\r\n; kept\r\nTTL=60\r\n[Other]\r\nX=1\r\n"),
    Write("WriteNewSectionAtEnd", "; note\r\n[Other]\r\nX=1", "Auth", "TTL", "60", true,
          "; note\r\n[Other]\r\nX=1\r\n[Auth]\r\nTTL=60\r\n"),
    Write("WriteFirstDuplicateSection", "[Auth]\r\nA=1\r\n[auth]\r\nA=2\r\n", "Auth", "TTL", "3",
          true, "[Auth]\r\nA=1\r\nTTL=3\r\n[auth]\r\nA=2\r\n"),
    Write("WriteFirstDuplicateKey", "[Auth]\r\nTTL=1\r\nTTL=2\r\n", "Auth", "TTL", "3", true,
          "[Auth]\r\nTTL=3\r\nTTL=2\r\n"),
    Write("WriteKeyWithoutEqualsGetsValue", "[Auth]\r\nTTL\r\n", "Auth", "TTL", "", true,
          "[Auth]\r\nTTL=\r\n"),
    // Writing rewrites the whole file in one form: trimmed names and values,
    // no blank lines, CR LF; unknown lines stay where they were.
    Write("WriteRewritesInOneForm",
          "\r\n  [ auth ]  \n  Port  =  1  \n;c=1\nKeep\n\n[Other]\rY = \"2\" \n\x1a\n", "Auth",
          "TTL", "60", true,
          "[auth]\r\nPort=1\r\n;c=1\r\nKeep\r\nTTL=60\r\n[Other]\r\nY=\"2\"\r\n"),
    Write("WriteRepeatedEmptyNamesDropped", "=a\r\n=b\r\n[Auth]\r\n=\r\n =c\r\n", "Auth", "TTL",
          "1", true, "=a\r\n[Auth]\r\n=\r\nTTL=1\r\n"),
    Write("WriteKeepsUtf8Mark", "\xEF\xBB\xBF[Auth]\r\nPort=1\r\n", "Auth", "TTL", "2", true,
          "\xEF\xBB\xBF[Auth]\r\nPort=1\r\nTTL=2\r\n"),
    Write("WriteValueLosesLeadingBlanks", "[Auth]\r\n", "Auth", "Password", " \t a b ", true,
          "[Auth]\r\nPassword=a b \r\n"),
    Write("WriteEmptyValue", "[Auth]\r\nPassword=x\r\n", "Auth", "Password", "", true,
          "[Auth]\r\nPassword=\r\n"),
    Write("WriteQuotedValueReplaced", "[Auth]\r\nTTL=\"1\"\r\n", "Auth", "TTL", "1", true,
          "[Auth]\r\nTTL=1\r\n"),
    Write("WriteLongValueWhole", "[Auth]\r\n", "Auth", "Password", kLongValue.c_str(), true,
          "[Auth]\r\nPassword=" + kLongValue + "\r\n"),
    // An unchanged value leaves the file as it is, whatever its form.
    Write("WriteSameValueLeavesFile", "  [Auth]\n Port = 1 \n\n", "Auth", "Port", "1", true,
          std::nullopt),
    // Nothing can be written: the file stays as it was.
    Write("WriteReadOnlyFile", "[Auth]\r\nPort=1\r\n", "Auth", "Port", "2", false, std::nullopt,
          Place::kReadOnlyFile),
    Write("WriteInMissingDirectory", kNoFile, "Auth", "Port", "2", false, std::nullopt,
          Place::kInMissingDirectory),
    Write("WriteOnDirectory", kNoFile, "Auth", "Port", "2", false, std::nullopt,
          Place::kDirectory),
};

// Lets gtest name a failing case by its name.
void PrintTo(const IniCase& c, std::ostream* out) { *out << c.name; }

class IniFileTest : public ::testing::TestWithParam<IniCase> {
 protected:
  // A fresh folder for each case, so t.ini never carries over from another case.
  ScopedTempDir dir;

  // Puts the case's file in place and gives the path to hand to the INI layer.
  std::string Prepare(const IniCase& c) {
    std::string file = dir.File("t.ini");
    // The bytes go in before the file is made read-only, so the read-only case still has content
    // to keep.
    if (c.before) WriteFileBytes(file, *c.before);
    switch (c.place) {
      case Place::kFile:
        return file;
      case Place::kReadOnlyFile:
        // EXPECT instead of ASSERT, because gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_TRUE(MakeReadOnly(file));
        return file;
      case Place::kInMissingDirectory:
        // The subfolder is never created, so neither reading nor writing has a place to go.
        return (fs::path(dir.path()) / "missing" / "t.ini").string();
      case Place::kDirectory:
        // The folder itself stands as the INI path.
        return dir.path();
    }
    // Reached only for a value outside the enum; keeps every path of the function returning a
    // path.
    return file;
  }
};

TEST_P(IniFileTest, BehavesLikeTheWindowsProfileFunctions) {
  const IniCase& c = GetParam();
  std::string path = Prepare(c);
  switch (c.op) {
    case Op::kReadText: {
      // Twice the largest buffer any case uses, so out[c.size] stays in bounds; the '#' fill shows
      // any byte written past the buffer.
      char out[512];
      memset(out, '#', sizeof out);
      uint32_t length = IniReadString(c.section, c.key, c.text, out, c.size, path.c_str());
      // strnlen is bounded by the buffer size so that a missing terminator reads no '#' filler
      // beyond it.
      EXPECT_EQ(c.expectedText, std::string(out, strnlen(out, c.size)));
      // The returned length excludes the terminator: TextDefaultCut must return 3 for "abc".
      EXPECT_EQ(c.expectedText.size(), length);
      EXPECT_EQ('#', out[c.size]) << "wrote past the buffer";
      break;
    }
    case Op::kReadInt:
      EXPECT_EQ(c.expectedNumber, IniReadInt(c.section, c.key, c.number, path.c_str()));
      break;
    case Op::kWrite:
      EXPECT_EQ(c.expectedWritten, IniWriteString(c.section, c.key, c.text, path.c_str()));
      break;
  }
  // Reading never changes the file; writing leaves exactly the expected bytes.
  std::optional<std::string> after = c.expectedAfter ? c.expectedAfter : c.before;
  // The check looks at t.ini even when the case pointed at a folder or a missing subfolder, so it
  // also shows that no stray file appeared there.
  std::string file = dir.File("t.ini");
  if (after) {
    EXPECT_EQ(*after, ReadFileBytes(file));
  } else {
    // No bytes before and none expected after: the call must not have created the file.
    EXPECT_FALSE(FileExists(file)) << "a file was created";
  }
  if (c.place == Place::kInMissingDirectory) {
    // Writing must not create the missing folder or a file inside it.
    EXPECT_FALSE(FileExists(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileTest, ::testing::ValuesIn(kCases), CaseName());

// The settings file grows key by key in the order written, each new key at the
// end of its section, and reads back what was written.
TEST(IniFile, WritesInOrderAndReadsBack) {
  ScopedTempDir dir;
  std::string path = dir.File("Daderi.ini");
  // The file starts with another section, so Auth must be added as a new section at the end.
  WriteFileBytes(path, "[Other]\r\nX=1\r\n");
  EXPECT_TRUE(IniWriteString("Auth", "Port", "0", path.c_str()));
  // Y goes after X at the end of Other, ahead of the Auth section added before it.
  EXPECT_TRUE(IniWriteString("Other", "Y", "2", path.c_str()));
  EXPECT_TRUE(IniWriteString("Auth", "TTL", "-5", path.c_str()));
  // Rewriting an existing key keeps it in place ahead of TTL, which was added later.
  EXPECT_TRUE(IniWriteString("Auth", "Port", "45678", path.c_str()));
  EXPECT_EQ("[Other]\r\nX=1\r\nY=2\r\n[Auth]\r\nPort=45678\r\nTTL=-5\r\n", ReadFileBytes(path));
  EXPECT_EQ(45678, IniReadInt("Auth", "Port", 1, path.c_str()));
  EXPECT_EQ(-5, IniReadInt("Auth", "TTL", 1, path.c_str()));
  char text[16];
  // The return value is the length of "1", without the terminator.
  EXPECT_EQ(1u, IniReadString("Other", "X", "", text, sizeof text, path.c_str()));
  EXPECT_STREQ("1", text);
}

}  // namespace
