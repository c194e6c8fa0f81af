#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class ChainTxt : public DropFileTest {
 protected:
  std::string sample = ReadFixture("CHAIN.TXT");
};

TEST_F(ChainTxt, ReadsTheSampleWithEitherLineEnd) {
  for (const std::string& bytes : BothLineEnds(sample)) {
    ASSERT_TRUE(ReadFileAs("chain.txt", bytes, kBbsWwiv));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening file \"Chain.txt\""});
    EXPECT_EQ(Door.UserFirstName, "LENA");
    EXPECT_EQ(Door.UserLastName, "HOVDE");
    EXPECT_EQ(Door.SecurityLevel, 60);
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.TimeLeft, 45);
    EXPECT_EQ(Door.BaudRate, 14400);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.BbsName, "Riverside Station");
    EXPECT_EQ(Door.SysopFirstName, "Tomas");  // the sysop's name keeps its case
    EXPECT_EQ(Door.SysopLastName, "Ekberg");
  }
}

TEST_F(ChainTxt, TheCallersNameIsUpperCasedAfterTheSplit) {
  // The first word becomes the first name and the remaining words are joined without their blanks,
  // hence "MARIEHOVDE".
  WriteFile("CHAIN.TXT", WithLine(sample, 2, "lena marie hovde"));
  ASSERT_EQ(ReadAs(kBbsWwiv), -1);
  EXPECT_EQ(Door.UserFirstName, "LENA");
  EXPECT_EQ(Door.UserLastName, "MARIEHOVDE");
}

struct MinutesCase {
  const char* line;
  int16_t minutes;
};

TEST_F(ChainTxt, SecondsLeftBecomeWholeMinutes) {
  const MinutesCase cases[] = {
      {"3600.00", 60},    {"959.50", 15},
      {"3600", 60},       {"  3600.00", 60},
      {"3600.", 60},      {"3600.00 ", 60},
      {"3600,00", 60},    {"959,50", 15},
      {"3600,", 60},      {"3600,00,00", 0},
      {"3600.00,00", 0},  {"59.99", 0},
      {"60", 1},          {"-60.00", 0},
      {"abc", 0},         {"", 0},
      {"36 00", 0},       {"3600.0x", 0},
      {".50", 0},         {"+3600", 0},
      {"1966020", 32767}, {"99999999999999999999.00", 32767},
  };
  Door.MaxTime = 65535;  // no cap in the way
  for (const MinutesCase& c : cases) {
    WriteFile("CHAIN.TXT", WithLine(sample, 16, c.line));
    ASSERT_EQ(ReadAs(kBbsWwiv), -1);
    EXPECT_EQ(Door.TimeLeft, c.minutes) << '"' << c.line << '"';
  }
}

TEST_F(ChainTxt, AnsiAndRemoteFlagsAreExactlyZeroOrNot) {
  // " 0" and "0 " are not equal to "0", so they count as set, as an empty line does: ANSI graphics
  // and a remote call.
  const struct {
    const char* ansi;
    const char* remote;
    uint8_t mode;
    bool local;
  } cases[] = {
      {"1", "1", 3, false},
      {"0", "0", 1, true},
      {" 0", "0 ", 3, false},
      {"", "", 3, false},
  };
  for (const auto& c : cases) {
    WriteFile("CHAIN.TXT", WithLine(WithLine(sample, 14, c.ansi), 15, c.remote));
    ASSERT_EQ(ReadAs(kBbsWwiv), -1);
    EXPECT_EQ(Door.GraphicsMode, c.mode) << c.ansi;
    EXPECT_EQ(Door.LocalMode, c.local) << c.remote;
  }
}

TEST_F(ChainTxt, ThePortDoesNotMakeTheCallLocal) {
  WriteFile("CHAIN.TXT", WithLine(WithLine(sample, 15, "1"), 21, "0"));
  ASSERT_EQ(ReadAs(kBbsWwiv), -1);
  EXPECT_EQ(Door.ComPort, 0);
  EXPECT_FALSE(Door.LocalMode);
}

TEST_F(ChainTxt, TheSysopsNameReplacesTheConfiguredOne) {
  WriteFile("CHAIN.TXT", WithLine(sample, 23, "JOHN DOE"));
  ASSERT_EQ(ReadAs(kBbsWwiv), -1);
  EXPECT_EQ(Door.SysopFirstName, "JOHN");
  EXPECT_EQ(Door.SysopLastName, "DOE");
}

TEST_F(ChainTxt, AShortFileEmptiesTheBoardAndSysopNames) {
  // The graphics and remote flags are missing, and an empty flag is not "0", so the result is ANSI
  // and remote. The board and sysop names are overwritten with empty text; earlier values do not
  // survive.
  WriteFile("CHAIN.TXT", "17\r\nLENA HOVDE\r\n");
  ASSERT_EQ(ReadAs(kBbsWwiv), -1);
  EXPECT_EQ(Door.UserFirstName, "LENA");
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
  EXPECT_FALSE(Door.LocalMode);
  EXPECT_EQ(Door.TimeLeft, 0);
  EXPECT_EQ(Door.BbsName, "");
  EXPECT_EQ(Door.SysopFirstName, "");
  EXPECT_EQ(Door.SysopLastName, "");
}

TEST_F(ChainTxt, ALongBoardNameIsCutToItsField) {
  // 100 characters go in and the field keeps the first 70.
  WriteFile("CHAIN.TXT", WithLine(sample, 22, std::string(100, 'B')));
  ASSERT_EQ(ReadAs(kBbsWwiv), -1);
  EXPECT_EQ(Door.BbsName.str(), std::string(70, 'B'));
}

}  // namespace
