/*
 * Pins down the text rules for reading configuration and drop files: turning text into numbers,
 * splitting names, upper-casing and cutting a file into lines. The first three are plain functions
 * tested on literals. The line rules need real files, which are opened as a TextFile and then read
 * line by line, either directly or after ReadAsCp437Text has converted the whole text.
 */
#include "kit/reading/reading_rules.h"

#include <gtest/gtest.h>

#include "tests/kit/config/door_fixture.h"

using namespace korvex;

namespace {

struct NumberCase {
  const char* text;
  int32_t value;
};

// Leading spaces are skipped, but anything left after the digits, even one space, turns the result
// into 0. Decimal numbers must fit 32 signed bits. Hexadecimal may fill all 32, so $FFFFFFFF is
// -1, and leading zeros do not count towards the length.
TEST(NumberRule, ReadsTheWholeTextOrGivesZero) {
  const NumberCase cases[] = {
      {"2400", 2400},
      {" 2400", 2400},
      {"   2400", 2400},
      {"2400 ", 0},
      {"", 0},
      {"   ", 0},
      {"-5", -5},
      {"+17", 17},
      {"$1F", 31},
      {"$1f", 31},
      {"$9600", 38400},
      {"-$10", -16},
      {"$", 0},
      {"-", 0},
      {"+", 0},
      {"12ab", 0},
      {"1 2", 0},
      {"\t5", 0},
      {"5\t", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"00000000000000002400", 2400},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
      {"$100000000", 0},
      {"$0000000001F", 31},
      {"$G", 0},
      {"--5", 0},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberRule, ANulByteInsideTheTextBreaksIt) {
  // The literal is in two pieces because "\000" in one piece would be a single octal escape; this
  // way it is 2, 4, NUL, 0, 0.
  EXPECT_EQ(ParseNumber(std::string_view("24\0"
                                         "00",
                                         5)),
            0);
  EXPECT_EQ(ParseNumber(std::string_view("\0", 1)), 0);
}

// A narrowing cast drops the high bits: 300 - 256 = 44, 70000 - 65536 = 4464, and 40000 - 65536 =
// -25536 in a signed field.
TEST(NumberRule, NarrowFieldsKeepTheLowBits) {
  EXPECT_EQ(static_cast<uint8_t>(ParseNumber("300")), 44);
  EXPECT_EQ(static_cast<uint8_t>(ParseNumber("-1")), 255);
  EXPECT_EQ(static_cast<uint16_t>(ParseNumber("70000")), 4464);
  EXPECT_EQ(static_cast<int16_t>(ParseNumber("40000")), -25536);
  EXPECT_EQ(static_cast<int16_t>(ParseNumber("-5")), -5);
}

struct SplitCase {
  const char* text;
  const char* first;
  const char* last;
};

// Every space after the first is removed as well, so "ANN MARIE SMITH" ends in MARIESMITH. A tab
// is an ordinary character and does not split.
TEST(NameSplit, FirstSpaceEndsTheFirstPartAndEverySpaceIsDropped) {
  const SplitCase cases[] = {
      {"JOHN SMITH", "JOHN", "SMITH"},
      {"JOHN", "JOHN", ""},
      {" JOHN", "", "JOHN"},
      {"ANN MARIE SMITH", "ANN", "MARIESMITH"},
      {"JOHN  SMITH  ", "JOHN", "SMITH"},
      {"", "", ""},
      {"   ", "", ""},
      {"john smith", "john", "smith"},
      {"J\xD6RG M\x81LLER", "J\xD6RG", "M\x81LLER"},
      {"A\tB C", "A\tB", "C"},
  };
  for (const SplitCase& c : cases) {
    const NameParts parts = SplitName(c.text);
    EXPECT_EQ(parts.first, c.first) << c.text;
    EXPECT_EQ(parts.last, c.last) << c.text;
  }
}

TEST(NameSplit, UpperCasesWhilePlacingWhenAsked) {
  const NameParts parts = SplitName("mary ann sm\x84th", true);
  EXPECT_EQ(parts.first, "MARY");
  EXPECT_EQ(parts.last, "ANNSM\x84TH");  // the CP437 letter above 127 is left alone
}

TEST(NameSplit, PaddedFieldsTreatNulAsSpace) {
  // The 17 characters include the literal's own closing NUL, which counts as one more space.
  const NameParts parts = SplitPaddedName(std::string_view("JOHN\0Q PUBLIC\0\0 ", 17));
  EXPECT_EQ(parts.first, "JOHN");
  EXPECT_EQ(parts.last, "QPUBLIC");
  // Plain SplitName keeps a NUL as part of the name.
  EXPECT_EQ(SplitName(std::string_view("JOHN\0Q", 6)).first, std::string("JOHN\0Q", 6));
}

TEST(UpperCaseRule, OnlyTheAsciiLettersChange) {
  // The signs just outside a to z are here to catch a range one too wide, which would turn ` into
  // @ and { into [.
  EXPECT_EQ(UpperText("abc xyz AZ 09 {`@[}"), "ABC XYZ AZ 09 {`@[}");
  EXPECT_EQ(UpperText("\x81\x84\xE1"), "\x81\x84\xE1");
  EXPECT_EQ(UpperText(std::string_view("a\0b", 3)), std::string("A\0B", 3));
}

class LineRule : public DoorTest {};

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// LF followed by CR is two line ends, so it leaves an empty line between. Reading beyond the end,
// or beyond a Ctrl-Z, gives an empty string, which is the closing "" in several cases.
TEST_F(LineRule, EndsLinesAtCrCrLfAndLfAloneAndStopsAtCtrlZ) {
  const LineCase cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two", ""}},
      {"lf", "one\ntwo\n", {"one", "two", ""}},
      {"cr", "one\rtwo", {"one", "two", ""}},
      {"lf cr", "one\n\rtwo", {"one", "", "two"}},
      {"ctrl-z", "one\r\ntw\x1Ao\r\nthree", {"one", "tw", ""}},
      {"blank lines", "\r\n\r\nx", {"", "", "x"}},
      {"kept bytes", std::string(" a\0b \xFF ", 7), {std::string(" a\0b \xFF ", 7), ""}},
  };
  // The same lines whether the file is read as it goes or held whole as CP437 text first.
  for (bool held : {false, true}) {
    for (const LineCase& c : cases) {
      WriteFile("lines.txt", c.bytes);
      TextFile text;
      // The name is given in capitals although the file was written in small letters; the open
      // must find it all the same.
      ASSERT_EQ(OpenTextFile(text, "LINES.TXT"), 0);
      if (held) ReadAsCp437Text(text);
      for (const std::string& want : c.lines)
        EXPECT_EQ(ReadTextLine(text), want) << c.name << (held ? " held" : "");
      EXPECT_TRUE(TextAtEnd(text)) << c.name << (held ? " held" : "");
    }
  }
}

// A UTF-8 file: its lines are the CP437 text, cut to 255 characters, not bytes; nothing after a
// Ctrl-Z counts, even where it would make the file more than UTF-8.
TEST_F(LineRule, AUtf8FileIsReadAsCp437Lines) {
  std::string line;
  for (int i = 0; i < 300; ++i)
    line += "é";
  // 300 letters of two bytes each make 600 bytes, of which the first 255 characters are kept. The
  // block character E2 96 88 becomes DB. The FF after the Ctrl-Z can never occur in UTF-8.
  WriteFile("utf8.txt", "Caf\xC3\xA9\n" + line + "\r\n\xE2\x96\x88\x1A\xFF");
  TextFile text;
  ASSERT_EQ(OpenTextFile(text, "utf8.txt"), 0);
  ReadAsCp437Text(text);
  EXPECT_EQ(ReadTextLine(text), "Caf\x82");
  EXPECT_EQ(ReadTextLine(text), std::string(255, '\x82'));
  EXPECT_FALSE(TextAtEnd(text));
  EXPECT_EQ(ReadTextLine(text), "\xDB");
  EXPECT_TRUE(TextAtEnd(text));
  EXPECT_EQ(ReadTextLine(text), "");
}

TEST_F(LineRule, KeepsTheFirst255CharactersOfALongLine) {
  WriteFile("long.txt", std::string(300, 'x') + "\r\nnext\r\n");
  TextFile text;
  ASSERT_EQ(OpenTextFile(text, "long.txt"), 0);
  EXPECT_EQ(ReadTextLine(text), std::string(255, 'x'));
  // The other 45 characters are thrown away, not handed out as a line of their own.
  EXPECT_EQ(ReadTextLine(text), "next");
  EXPECT_TRUE(TextAtEnd(text));
}

}  // namespace
