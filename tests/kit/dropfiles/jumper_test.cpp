/*
 * Checks how JUMPER.DAT becomes Door fields: names, port, speed, time and the graphics mode worked
 * out from two flag lines. Each variant is made from the untouched sample, so one changed line at
 * a time decides the result.
 */
#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class Jumper : public DropFileTest {
 protected:
  std::string sample = ReadFixture("JUMPER.DAT");
};

TEST_F(Jumper, ReadsTheSampleWithEitherLineEnd) {
  for (const std::string& bytes : BothLineEnds(sample)) {
    // Stale values are planted before each pass, so the expected 0 and false can only come from
    // the reader.
    Door.SecurityLevel = 77;
    Door.LocalMode = true;
    ASSERT_TRUE(ReadFileAs("jumper.dat", bytes, kBbs2am));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening JUMPER.DAT"});
    EXPECT_EQ(Door.UserFirstName, "MARY ANN");  // whole line, not split
    EXPECT_EQ(Door.UserLastName, "CASTELLANOS");
    EXPECT_EQ(Door.TimeLeft, 52);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.SecurityLevel, 0);
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
  }
}

struct FlagCase {
  const char* below;
  const char* ansi;
  uint8_t mode;
};

// Both flags must match exactly, capitals included. Mode 2 needs "TRUE" with an exact "FALSE"
// beside it: an empty line or "FALSE " with a trailing space gives 1. "TRUE" on the second line
// gives 3 whatever the first says.
TEST_F(Jumper, GraphicsFromTheTwoFlags) {
  const FlagCase cases[] = {
      {"TRUE", "FALSE", 2},  {"FALSE", "TRUE", 3}, {"TRUE", "TRUE", 3}, {"true", "false", 1},
      {"FALSE", "FALSE", 1}, {"", "", 1},          {"TRUE", "", 1},     {"TRUE", "FALSE ", 1},
  };
  for (const FlagCase& c : cases) {
    WriteFile("JUMPER.DAT", WithLine(WithLine(sample, 15, c.below), 16, c.ansi));
    ASSERT_EQ(ReadAs(kBbs2am), -1);
    EXPECT_EQ(Door.GraphicsMode, c.mode) << c.below << "/" << c.ansi;
  }
}

TEST_F(Jumper, PortOrSpeedZeroMakesTheCallLocal) {
  WriteFile("JUMPER.DAT", WithLine(sample, 9, "0"));
  ASSERT_EQ(ReadAs(kBbs2am), -1);
  EXPECT_TRUE(Door.LocalMode);

  WriteFile("JUMPER.DAT", WithLine(sample, 10, "0"));
  ASSERT_EQ(ReadAs(kBbs2am), -1);
  // The port is back at 1, so the zero speed alone made this call local.
  EXPECT_EQ(Door.ComPort, 1);
  EXPECT_TRUE(Door.LocalMode);
}

TEST_F(Jumper, LongNamesAreCutToTheirFields) {
  WriteFile("JUMPER.DAT", WithLine(sample, 5, std::string(50, 'm')));
  ASSERT_EQ(ReadAs(kBbs2am), -1);
  EXPECT_EQ(Door.UserFirstName.str(), std::string(30, 'M'));
}

}  // namespace
