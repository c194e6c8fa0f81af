/*
 * Checks how a DOOR.SYS file ends up in the shared Door state. A typical test swaps one line of
 * the sample with WithLine, writes the result to disk, runs the drop-file step through ReadAs and
 * then compares fields of Door. ReadAs gives -1 when the step returned, so that is asserted before
 * any field is looked at. The test that compares the screen goes through ReadFileAs, which clears
 * the screen first.
 */
#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class DoorSys : public DropFileTest {
 protected:
  std::string sample = ReadFixture("DOOR.SYS");
};

TEST_F(DoorSys, TheSampleHasTheFullLayout) {
  size_t lines = 0;
  // Counts line ends, not lines, so text after the last CR LF would not be counted. The step of 2
  // moves past the pair just found.
  for (size_t at = sample.find("\r\n"); at != std::string::npos; at = sample.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 52u);
}

TEST_F(DoorSys, ReadsTheSampleWithEitherLineEnd) {
  for (const std::string& bytes : BothLineEnds(sample)) {
    ASSERT_TRUE(ReadFileAs("door.sys", bytes, kBbsDoorSys));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening \"DOOR.SYS\"."});
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.BaudRate, 38400);
    EXPECT_EQ(Door.UserFirstName, "MARTA");
    EXPECT_EQ(Door.UserLastName, "QUILL");
    EXPECT_EQ(Door.SecurityLevel, 110);
    EXPECT_EQ(Door.TimeLeft, 89);
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
    EXPECT_TRUE(Door.AnsiEnabled);
    EXPECT_EQ(Door.NodeNumber, 1);
    EXPECT_EQ(Door.LockedBaud, 0);
    EXPECT_EQ(Door.BbsName, "The Copper Kettle BBS");
  }
}

struct PortCase {
  const char* line;
  uint8_t port;
  bool local;
};

TEST_F(DoorSys, PortLineLosesItsFirstThreeCharactersAndTheColon) {
  // The first three characters are dropped unread, so "XYZ3:" is port 3, and the colon may be
  // missing. What is left must be a usable port number: "COM10:" and "COM4:8N1" both give port 0,
  // and port 0 makes the call local.
  const PortCase cases[] = {
      {"COM2:", 2, false}, {"COM0:", 0, true},  {"COM10:", 0, true}, {"COM1", 1, false},
      {"", 0, true},       {"XYZ3:", 3, false}, {"COM", 0, true},    {"COM4:8N1", 0, true},
  };
  for (const PortCase& c : cases) {
    WriteFile("DOOR.SYS", WithLine(sample, 1, c.line));
    ASSERT_EQ(ReadAs(kBbsDoorSys), -1);
    EXPECT_EQ(Door.ComPort, c.port) << c.line;
    EXPECT_EQ(Door.LocalMode, c.local) << c.line;
  }
}

struct GraphicsCase {
  const char* line;
  uint8_t mode;
  bool ansi;
};

TEST_F(DoorSys, GraphicsLineIsComparedExactly) {
  // A change of case or one trailing blank is enough to miss: "gr" and "GR " fall back to mode 1
  // without ANSI, as does an empty line.
  const GraphicsCase cases[] = {
      {"GR", 3, true},  {"RIP", 5, true},  {"gr", 1, false}, {"NG", 1, false},
      {"7E", 1, false}, {"GR ", 1, false}, {"", 1, false},
  };
  for (const GraphicsCase& c : cases) {
    WriteFile("DOOR.SYS", WithLine(sample, 20, c.line));
    ASSERT_EQ(ReadAs(kBbsDoorSys), -1);
    EXPECT_EQ(Door.GraphicsMode, c.mode) << c.line;
    EXPECT_EQ(Door.AnsiEnabled, c.ansi) << c.line;
  }
}

TEST_F(DoorSys, NameIsUpperCasedAndSplit) {
  // The first blank ends the first name and later blanks drop out of the last name, hence
  // "QPUBLIC".
  WriteFile("DOOR.SYS", WithLine(sample, 10, "john q public"));
  ASSERT_EQ(ReadAs(kBbsDoorSys), -1);
  EXPECT_EQ(Door.UserFirstName, "JOHN");
  EXPECT_EQ(Door.UserLastName, "QPUBLIC");
}

TEST_F(DoorSys, LongLinesAreCutAndTheLinesAfterThemStillCount) {
  const std::string name = std::string(40, 'a') + " " + std::string(300, 'b');
  WriteFile("DOOR.SYS", WithLine(sample, 10, name));
  ASSERT_EQ(ReadAs(kBbsDoorSys), -1);
  EXPECT_EQ(Door.UserFirstName.str(), std::string(30, 'A'));
  EXPECT_EQ(Door.UserLastName.str(), std::string(30, 'B'));
  EXPECT_EQ(Door.SecurityLevel, 110);
  EXPECT_EQ(Door.TimeLeft, 89);
}

TEST_F(DoorSys, NulBytesAreOrdinaryCharacters) {
  // The explicit lengths keep the NUL in the string; without them the constructor would stop at
  // it.
  std::string bytes = WithLine(sample, 5, std::string("38400\0", 6));
  bytes = WithLine(bytes, 10, std::string("ANN\0 LEE", 8));
  WriteFile("DOOR.SYS", bytes);
  ASSERT_EQ(ReadAs(kBbsDoorSys), -1);
  EXPECT_EQ(Door.BaudRate, 0);  // not a number
  EXPECT_EQ(Door.UserFirstName.str(), std::string("ANN\0", 4));
  EXPECT_EQ(Door.UserLastName, "LEE");
}

TEST_F(DoorSys, AShortFileLeavesTheMissingLinesEmpty) {
  WriteFile("DOOR.SYS", "COM1:\r\n2400\r\n8\r\n");
  ASSERT_EQ(ReadAs(kBbsDoorSys), -1);
  EXPECT_EQ(Door.ComPort, 1);
  EXPECT_FALSE(Door.LocalMode);
  EXPECT_EQ(Door.BaudRate, 0);
  EXPECT_EQ(Door.UserFirstName, "");
  EXPECT_EQ(Door.UserLastName, "");
  EXPECT_EQ(Door.SecurityLevel, 0);
  EXPECT_EQ(Door.TimeLeft, 0);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
  EXPECT_FALSE(Door.AnsiEnabled);
}

TEST_F(DoorSys, AnEmptyFileIsALocalCallWithNoName) {
  WriteFile("DOOR.SYS", "");
  ASSERT_EQ(ReadAs(kBbsDoorSys), -1);
  EXPECT_TRUE(Door.LocalMode);
  EXPECT_EQ(Door.ComPort, 0);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
}

TEST_F(DoorSys, MinutesAboveTheCapAreCut) {
  // Replaces the 999 set by the fixture, so that the sample's 89 minutes exceed the cap.
  Door.MaxTime = 60;
  WriteFile("DOOR.SYS", sample);
  ASSERT_EQ(ReadAs(kBbsDoorSys), -1);
  EXPECT_EQ(Door.TimeLeft, 60);
}

}  // namespace
