/*
 * Checks how a DORINFO file fills the shared Door state for the two board types that use it,
 * kBbsRbbs and kBbsQuick. Most tests replace lines of the sample, run the drop-file step with
 * ReadAs and compare Door afterwards. The tables pin down how loosely the port, speed and graphics
 * lines are read. Door carries over from one round of a loop to the next, so a field that the step
 * both reads and changes has to be set again each time.
 */
#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class Dorinfo : public DropFileTest {
 protected:
  std::string sample = ReadFixture("DORINFO1.DEF");
};

TEST_F(Dorinfo, ReadsTheSampleWithEitherLineEnd) {
  for (const std::string& bytes : BothLineEnds(sample)) {
    ASSERT_TRUE(ReadFileAs("dorinfo1.def", bytes, kBbsRbbs));
    EXPECT_TRUE(ScreenLines().empty());  // no progress line for this format
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.BaudRate, 38400);
    EXPECT_EQ(Door.UserFirstName, "JOHN");
    EXPECT_EQ(Door.UserLastName, "PUBLIC");
    EXPECT_EQ(Door.GraphicsMode, kGraphicsBelowAnsi);
    EXPECT_FALSE(Door.AnsiEnabled);
    EXPECT_EQ(Door.SecurityLevel, 100);
    EXPECT_EQ(Door.TimeLeft, 45);
    EXPECT_FALSE(Door.DorinfoGraphicsShift);
  }
}

TEST_F(Dorinfo, QuickBbsRaisesTheGraphicsOneStepMore) {
  // The same sample gives kGraphicsBelowAnsi for kBbsRbbs. Here the step also turns
  // DorinfoGraphicsShift on and leaves it on.
  WriteFile("DORINFO1.DEF", sample);
  ASSERT_EQ(ReadAs(kBbsQuick), -1);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
  EXPECT_TRUE(Door.AnsiEnabled);
  EXPECT_TRUE(Door.DorinfoGraphicsShift);
}

struct GraphicsCase {
  uint8_t bbsType;
  bool shift;
  const char* line;
  uint8_t mode;
};

TEST_F(Dorinfo, GraphicsLineIsTrimmedThenRaised) {
  // The mode is the line's number plus 1, and plus 1 more with the shift on or for kBbsQuick: "1"
  // gives 2 or 3. An empty line counts as 0. The result is kept in 8 bits, so 255 plus 1 wraps to
  // 0.
  const GraphicsCase cases[] = {
      {kBbsRbbs, false, "0", 1},    {kBbsRbbs, false, "1", 2},   {kBbsRbbs, false, "2", 3},
      {kBbsRbbs, false, "1   ", 2}, {kBbsRbbs, false, " 1", 2},  {kBbsRbbs, false, "  1", 2},
      {kBbsRbbs, false, "", 1},     {kBbsRbbs, true, "0", 2},    {kBbsRbbs, true, "1", 3},
      {kBbsQuick, false, "0", 2},   {kBbsQuick, false, "1 ", 3}, {kBbsQuick, false, "", 2},
      {kBbsRbbs, false, "255", 0},
  };
  for (const GraphicsCase& c : cases) {
    // Needed in each round because a kBbsQuick read leaves the shift on. Without it the last row
    // would give 255 + 2 = 257, which wraps to 1 instead of 0.
    Door.DorinfoGraphicsShift = c.shift;
    WriteFile("DORINFO1.DEF", WithLine(sample, 10, c.line));
    ASSERT_EQ(ReadAs(c.bbsType), -1);
    EXPECT_EQ(Door.GraphicsMode, c.mode) << int(c.bbsType) << " '" << c.line << "'";
    EXPECT_EQ(Door.DorinfoGraphicsShift, c.shift || c.bbsType == kBbsQuick);
  }
}

struct SpeedCase {
  const char* line;
  int32_t baud;
  bool local;
};

TEST_F(Dorinfo, SpeedLine) {
  // The number is what stands before the first BAUD, in either case, less the one character just
  // before that word, which is meant to be a blank: "2400BAUD" therefore loses its last digit and
  // gives 240. Without BAUD the whole trimmed line must be a number, so "57600,N,8,1" gives 0. A
  // speed of 0 makes the call local.
  const SpeedCase cases[] = {
      {"2400 BAUD,N,8,1", 2400, false},
      {"19200 BAUD", 19200, false},
      {"0 BAUD", 0, true},
      {"LOCAL BAUD", 0, true},
      {"2400BAUD", 240, false},
      {" 2400 BAUD", 2400, false},
      {"  2400 BAUD", 2400, false},
      {"2400 baud,n,8,1", 2400, false},
      {"38400 BAUD,N,8,1 BAUD", 38400, false},
      {"BAUD", 0, true},
      {"LOCA BAUD", 0, true},
      // Boards that write the bare speed:
      {"57600", 57600, false},
      {"  57600  ", 57600, false},
      {"0", 0, true},
      {"LOCAL", 0, true},
      {"local", 0, true},
      {"", 0, true},
      {"57600,N,8,1", 0, true},
  };
  for (const SpeedCase& c : cases) {
    WriteFile("DORINFO1.DEF", WithLine(sample, 5, c.line));
    ASSERT_EQ(ReadAs(kBbsRbbs), -1);
    EXPECT_EQ(Door.BaudRate, c.baud) << '"' << c.line << '"';
    EXPECT_EQ(Door.LocalMode, c.local) << '"' << c.line << '"';
  }
}

struct PortCase {
  const char* line;
  uint8_t port;
  bool local;
};

TEST_F(Dorinfo, PortLine) {
  // After COM just one digit counts, so "COM12" is port 1, unlike DOOR.SYS where "COM10:" is port
  // 0. A bare digit is accepted too.
  const PortCase cases[] = {
      {"COM2", 2, false}, {"COM0", 0, true}, {"COM12", 1, false}, {"COMx", 0, true},
      {"1", 1, false},    {"2", 2, false},   {"", 0, true},       {"COM", 0, true},
  };
  for (const PortCase& c : cases) {
    WriteFile("DORINFO1.DEF", WithLine(sample, 4, c.line));
    ASSERT_EQ(ReadAs(kBbsRbbs), -1);
    EXPECT_EQ(Door.ComPort, c.port) << c.line;
    EXPECT_EQ(Door.LocalMode, c.local) << c.line;
  }

  // A real port does not make the call remote when the speed is 0; the port number is still kept.
  WriteFile("DORINFO1.DEF", WithLine(WithLine(sample, 4, "COM1"), 5, "0 BAUD"));
  ASSERT_EQ(ReadAs(kBbsRbbs), -1);
  EXPECT_EQ(Door.ComPort, 1);
  EXPECT_TRUE(Door.LocalMode);
}

TEST_F(Dorinfo, NamesAreTakenWholeAndUpperCased) {
  // First and last name have a line each, so the blank in "Mary Ann" does not split it. Each name
  // is cut at 30 characters.
  WriteFile("DORINFO1.DEF", WithLine(WithLine(sample, 7, "Mary Ann"), 8, std::string(40, 'x')));
  ASSERT_EQ(ReadAs(kBbsRbbs), -1);
  EXPECT_EQ(Door.UserFirstName, "MARY ANN");
  EXPECT_EQ(Door.UserLastName.str(), std::string(30, 'X'));
}

TEST_F(Dorinfo, TheFileNameCarriesTheNodeNumber) {
  WriteFile("DORINFO0.DEF", sample);
  WriteFile("DORINFO12.DEF", WithLine(sample, 7, "TWELVE"));
  // The file is opened under the node number as it stands before 0 is raised to 1. No DORINFO1.DEF
  // exists here, so a number raised too early would end in the error stop.
  Door.NodeNumber = 0;
  ASSERT_EQ(ReadAs(kBbsRbbs), -1);
  EXPECT_EQ(Door.UserFirstName, "JOHN");
  EXPECT_EQ(Door.NodeNumber, 1);  // raised after the reader

  Door.NodeNumber = 12;
  ASSERT_EQ(ReadAs(kBbsRbbs), -1);
  EXPECT_EQ(Door.UserFirstName, "TWELVE");
}

TEST_F(Dorinfo, AShortFileIsALocalCall) {
  WriteFile("DORINFO1.DEF", "BBS\r\nDORAN\r\nMELKIS\r\nCOM1\r\n");
  ASSERT_EQ(ReadAs(kBbsRbbs), -1);
  EXPECT_EQ(Door.ComPort, 1);
  EXPECT_TRUE(Door.LocalMode);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
  EXPECT_EQ(Door.UserFirstName, "");
}

}  // namespace
