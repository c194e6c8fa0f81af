/*
 * Checks the reader for DOOR32.SYS, where the first line chooses between a local, a serial and a
 * socket call and the second may carry the socket's handle. The tests change single lines of a
 * telnet sample and compare the global Door after the read. Door keeps its values from one read to
 * the next, so tests that depend on a handle set it first. Numbers also pass through steps shared
 * with the other formats, such as the time cap and the lowest node number.
 */
#include <gtest/gtest.h>

#include "tests/kit/dropfiles/drop_fixture.h"

namespace {

class Door32Sys : public DropFileTest {
 protected:
  std::string sample = ReadFixture("DOOR32.SYS");
};

TEST_F(Door32Sys, ReadsTheSampleWithAnyLineEnd) {
  // The third variant ends its lines with a lone CR. It is made from the LF form, because
  // replacing the LF of a CR LF pair would double each line end.
  std::string crOnly = WithLfOnly(sample);
  for (char& c : crOnly)
    if (c == '\n') c = '\r';
  for (const std::string& bytes : {sample, WithLfOnly(sample), crOnly}) {
    ASSERT_TRUE(ReadFileAs("door32.sys", bytes, kBbsDoor32));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening \"DOOR32.SYS\"."});
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_TRUE(Door.LineHandleGiven);
    EXPECT_EQ(Door.LineHandle, 5);
    EXPECT_EQ(Door.BaudRate, 38400);
    EXPECT_EQ(Door.UserFirstName, "MARTA");
    EXPECT_EQ(Door.UserLastName, "QUILL");
    EXPECT_EQ(Door.SecurityLevel, 110);
    EXPECT_EQ(Door.TimeLeft, 89);
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
    EXPECT_TRUE(Door.AnsiEnabled);
    EXPECT_EQ(Door.NodeNumber, 3);
    EXPECT_EQ(Door.BbsName, "The Copper Kettle BBS");  // the file names no board
  }
}

// One pair of first and second lines with the line settings it must give; fd is the expected
// LineHandle.
struct CommCase {
  const char* type;
  const char* handle;
  bool local;
  uint8_t port;
  bool handleGiven;
  int32_t fd;
};

TEST_F(Door32Sys, CommTypeDecidesTheLine) {
  // Only type 2 takes the handle from the file. A type other than 0 gives port 1 and a remote
  // call, whether it is known or not.
  const CommCase cases[] = {
      {"0", "0", true, 0, false, 0},     // local
      {"1", "3", false, 1, false, 0},    // serial: COM1 as the sysop wired it
      {"2", "7", false, 1, true, 7},     // telnet socket 7
      {"2", "", false, 1, true, 0},      // no handle: the number rule's 0
      {"2", "x9", false, 1, true, 0},    //
      {"2", " 12", false, 1, true, 12},  // leading blanks are no harm
      {"9", "4", false, 1, false, 0},    // a comm type we do not know: as serial
      {"", "", true, 0, false, 0},       // an empty line reads as 0
  };
  for (const CommCase& c : cases) {
    std::string bytes = WithLine(WithLine(sample, 1, c.type), 2, c.handle);
    // A serial or local file leaves both handle fields alone, so without this reset the telnet
    // rows would leak their handle into the rows after them.
    Door.LineHandleGiven = false;
    Door.LineHandle = 0;
    ASSERT_TRUE(ReadFileAs("DOOR32.SYS", bytes, kBbsDoor32)) << c.type;
    EXPECT_EQ(Door.LocalMode, c.local) << c.type << "/" << c.handle;
    EXPECT_EQ(Door.ComPort, c.port) << c.type << "/" << c.handle;
    EXPECT_EQ(Door.LineHandleGiven, c.handleGiven) << c.type << "/" << c.handle;
    EXPECT_EQ(Door.LineHandle, c.fd) << c.type << "/" << c.handle;
  }
}

TEST_F(Door32Sys, ASerialOrLocalFileKeepsTheHandleTheCommandLineGave) {
  Door.LineHandleGiven = true;
  Door.LineHandle = 9;
  // The sample's type is changed from telnet to serial. Its handle line still says 5, yet the 9
  // given beforehand must stay.
  ASSERT_TRUE(ReadFileAs("DOOR32.SYS", WithLine(sample, 1, "1"), kBbsDoor32));
  EXPECT_TRUE(Door.LineHandleGiven);
  EXPECT_EQ(Door.LineHandle, 9);
  // A telnet file names its own socket, which wins over the command line's.
  ASSERT_TRUE(ReadFileAs("DOOR32.SYS", sample, kBbsDoor32));
  EXPECT_EQ(Door.LineHandle, 5);
}

struct EmulationCase {
  const char* line;
  uint8_t mode;
  bool ansi;
};

TEST_F(Door32Sys, EmulationGivesTheGraphicsMode) {
  // The line is compared as text, not read as a number: "1 " falls back to plain text although "1"
  // means ANSI. AnsiEnabled is false just where the mode is kGraphicsAscii.
  const EmulationCase cases[] = {
      {"0", kGraphicsAscii, false}, {"1", kGraphicsAnsi, true},    {"2", kGraphicsAnsi, true},
      {"3", kGraphicsRip, true},    {"4", kGraphicsAnsi, true},    {"5", kGraphicsAscii, false},
      {"", kGraphicsAscii, false},  {"1 ", kGraphicsAscii, false}, {"-1", kGraphicsAscii, false},
  };
  for (const EmulationCase& c : cases) {
    ASSERT_TRUE(ReadFileAs("DOOR32.SYS", WithLine(sample, 10, c.line), kBbsDoor32));
    EXPECT_EQ(Door.GraphicsMode, c.mode) << "[" << c.line << "]";
    EXPECT_EQ(Door.AnsiEnabled, c.ansi) << "[" << c.line << "]";
  }
}

struct NameCase {
  const char* real;
  const char* handle;
  const char* first;
  const char* last;
};

TEST_F(Door32Sys, TheRealNameIsSplitAndUpperCasedTheHandleStandsInWhenItIsEmpty) {
  // A name of blanks alone counts as empty, so the handle is used. " ann" is not empty, and the
  // split at its leading blank leaves the first name empty and puts "ANN" in the last.
  const NameCase cases[] = {
      {"john q public", "jqp", "JOHN", "QPUBLIC"},
      {"", "Night Owl", "NIGHT", "OWL"},
      {"   ", "nightowl", "NIGHTOWL", ""},
      {"", "", "", ""},
      {" ann", "x", "", "ANN"},           // a name with a leading blank is still a name
      {"Åsa Öberg", "", "ÅSA", "ÖBERG"},  // bytes above 127 as they are (here UTF-8's)
  };
  for (const NameCase& c : cases) {
    ASSERT_TRUE(
        ReadFileAs("DOOR32.SYS", WithLine(WithLine(sample, 6, c.real), 7, c.handle), kBbsDoor32));
    EXPECT_EQ(Door.UserFirstName, c.first) << c.real << "/" << c.handle;
    EXPECT_EQ(Door.UserLastName, c.last) << c.real << "/" << c.handle;
  }
}

TEST_F(Door32Sys, NumbersFollowTheNumberRuleAndTheSharedSteps) {
  // The three changes build on one another, so a single read meets all of them. 70000 - 65536 =
  // 4464 is what 16 bits keep of the security level.
  std::string bytes = WithLine(sample, 11, "0");
  bytes = WithLine(bytes, 9, "1200");
  bytes = WithLine(bytes, 8, "70000");
  ASSERT_TRUE(ReadFileAs("DOOR32.SYS", bytes, kBbsDoor32));
  EXPECT_EQ(Door.NodeNumber, 1);        // 0 raised to 1
  EXPECT_EQ(Door.TimeLeft, 999);        // capped at MaxTime
  EXPECT_EQ(Door.SecurityLevel, 4464);  // the low 16 bits
  ASSERT_TRUE(ReadFileAs("DOOR32.SYS", WithLine(sample, 11, "300"), kBbsDoor32));
  // The node number keeps 8 bits: 300 - 256 = 44. The raise from 0 to 1 does not apply here.
  EXPECT_EQ(Door.NodeNumber, 44);
}

TEST_F(Door32Sys, AShortFileReadsItsMissingLinesAsEmpty) {
  // Type 2 with handle 6 and nothing more. The node line reads as empty, so as 0, and is then
  // raised to 1.
  ASSERT_TRUE(ReadFileAs("DOOR32.SYS", "2\r\n6\r\n", kBbsDoor32));
  EXPECT_EQ(Door.LineHandle, 6);
  EXPECT_EQ(Door.BaudRate, 0);
  EXPECT_EQ(Door.UserFirstName, "");
  EXPECT_EQ(Door.TimeLeft, 0);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
  EXPECT_EQ(Door.NodeNumber, 1);
}

TEST_F(Door32Sys, AMissingFileIsTheErrorStop) {
  // The screen is cleared first so that ScreenLines holds just the two lines of this read. The
  // result 0 is the exit code of a door that stopped; a normal return would give -1.
  pc::ResetVideo();
  console::ResetConsole();
  EXPECT_EQ(ReadAs(kBbsDoor32), 0);
  EXPECT_EQ(ScreenLines(),
            (std::vector<std::string>{"Opening \"DOOR32.SYS\".", "ERROR: Cannot load DOOR32.SYS"}));
}

}  // namespace
