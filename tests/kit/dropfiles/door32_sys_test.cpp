#include <gtest/gtest.h>

#include "pc/machine/wiring.h"
#include "tests/kit/dropfiles/drop_fixture.h"
#include "tests/support/memory_line.h"

using namespace korvex;

namespace {

class Door32Sys : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    pc::SetComLineForTest(1, nullptr);
  }
  void TearDown() override {
    pc::ResetComLinesForTest();
    DropFileTest::TearDown();
  }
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

TEST_F(Door32Sys, TheHandleTheCommandLineGaveWinsOverTheFiles) {
  for (const char* comm : {"1", "2"}) {
    Door.LineHandleGiven = true;
    Door.LineHandle = 9;
    ASSERT_TRUE(ReadFileAs("DOOR32.SYS", WithLine(sample, 1, comm), kBbsDoor32));
    EXPECT_FALSE(Door.LocalMode) << comm;
    EXPECT_TRUE(Door.LineHandleGiven) << comm;
    EXPECT_EQ(Door.LineHandle, 9) << comm;
  }
}

enum class Named { kNothing, kHandle, kWiring, kUnnamedStdio };

struct StartLineCase {
  const char* comm;
  const char* handle;
  Named named;
  bool local;
  uint8_t port;
};

// Synchronet's Standard I/O mode writes comm type 0 and handle -1 for a caller on standard input
// and output; WWIV on Linux writes comm type 0 with the caller's socket on line 2.
TEST_F(Door32Sys, ALineNamedAtTheStartMakesCommTypeZeroACallOnComOne) {
  const StartLineCase cases[] = {
      {"0", "-1", Named::kNothing, true, 0},
      {"0", "-1", Named::kUnnamedStdio, true, 0},  // nobody named it: still a local run
      {"0", "-1", Named::kHandle, false, 1},       // /H, the wrapper's --socket
      {"0", "-1", Named::kWiring, false, 1},       // KORVEX_COM1, --stdio, --connect
      {"0", "4", Named::kNothing, true, 0},        // the file's own handle names nothing
      {"0", "4", Named::kHandle, false, 1},
      {"0", "4", Named::kWiring, false, 1},
      {"", "", Named::kWiring, false, 1},
  };
  for (const StartLineCase& c : cases) {
    // A line COM1 is wired to, named by the sysop (KORVEX_COM1, the wrapper's --stdio) or not
    // (the standard input and output a BBS pipes to a port nobody named).
    MemoryLine line;
    pc::SetComLineForTest(
        1, c.named == Named::kWiring || c.named == Named::kUnnamedStdio ? &line : nullptr,
        c.named == Named::kWiring);
    Door.LineHandleGiven = c.named == Named::kHandle;
    Door.LineHandle = c.named == Named::kHandle ? 7 : 0;
    std::string bytes = WithLine(WithLine(sample, 1, c.comm), 2, c.handle);
    ASSERT_TRUE(ReadFileAs("DOOR32.SYS", bytes, kBbsDoor32)) << c.comm << "/" << c.handle;
    const std::string what = std::string(c.comm) + "/" + c.handle + " named " +
                             std::to_string(static_cast<int>(c.named));
    EXPECT_EQ(Door.LocalMode, c.local) << what;
    EXPECT_EQ(Door.ComPort, c.port) << what;
    // Comm type 0 hands no socket over; /H stays what the command line said.
    EXPECT_EQ(Door.LineHandleGiven, c.named == Named::kHandle) << what;
    EXPECT_EQ(Door.LineHandle, c.named == Named::kHandle ? 7 : 0) << what;
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Opening \"DOOR32.SYS\"."}) << what;
  }
}

struct NoLineCase {
  const char* handle;
  Named named;
  const char* said;  // after the progress line; empty for nothing
};

// ENiGMA writes comm type 2 with handle -1, whichever way it runs the door.
TEST_F(Door32Sys, ATelnetFileWithoutADescriptorAndNoLineSaysWhatToDo) {
  const NoLineCase cases[] = {
      {"-1", Named::kNothing,
       "COM1: DOOR32.SYS names no line (handle -1): start the door with --stdio or --connect"},
      {"-12", Named::kNothing,
       "COM1: DOOR32.SYS names no line (handle -12): start the door with --stdio or --connect"},
      {"-1", Named::kWiring, ""},
      {"-1", Named::kHandle, ""},
      // Standard input and output that a BBS pipes to the port nobody named are the line.
      {"-1", Named::kUnnamedStdio, ""},
      {"5", Named::kNothing, ""},
  };
  for (const NoLineCase& c : cases) {
    // A line COM1 is wired to, named by the sysop (KORVEX_COM1, the wrapper's --stdio) or not
    // (the standard input and output a BBS pipes to a port nobody named).
    MemoryLine line;
    pc::SetComLineForTest(
        1, c.named == Named::kWiring || c.named == Named::kUnnamedStdio ? &line : nullptr,
        c.named == Named::kWiring);
    Door.LineHandleGiven = c.named == Named::kHandle;
    Door.LineHandle = c.named == Named::kHandle ? 7 : 0;
    ASSERT_TRUE(ReadFileAs("DOOR32.SYS", WithLine(sample, 2, c.handle), kBbsDoor32));
    // The message is longer than a row: it wraps at column 80.
    std::vector<std::string> lines = ScreenLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Opening \"DOOR32.SYS\".");
    std::string said;
    for (size_t i = 1; i < lines.size(); ++i)
      said += lines[i];
    EXPECT_EQ(said, c.said) << c.handle << " named " << static_cast<int>(c.named);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 1);
    // A handle below 0 is no descriptor to wire; /H stays what the command line said.
    EXPECT_EQ(Door.LineHandleGiven, c.named == Named::kHandle || *c.handle != '-');
    EXPECT_EQ(Door.LineHandle, c.named == Named::kHandle ? 7 : *c.handle != '-' ? 5 : 0);
  }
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
  std::string bytes = WithLine(sample, 11, "0");
  bytes = WithLine(bytes, 9, "1200");
  bytes = WithLine(bytes, 8, "70000");
  ASSERT_TRUE(ReadFileAs("DOOR32.SYS", bytes, kBbsDoor32));
  EXPECT_EQ(Door.NodeNumber, 1);        // 0 raised to 1
  EXPECT_EQ(Door.TimeLeft, 999);        // capped at MaxTime
  EXPECT_EQ(Door.SecurityLevel, 4464);  // the low 16 bits
  ASSERT_TRUE(ReadFileAs("DOOR32.SYS", WithLine(sample, 11, "255"), kBbsDoor32));
  EXPECT_EQ(Door.NodeNumber, 255);
}

// A node the door cannot tell apart from another (256 would be node 0, 99999 node 159) would
// share its watch socket and its log lines with that node.
TEST_F(Door32Sys, ANodeThatDoesNotFitIsTheErrorStop) {
  for (const char* node : {"256", "300", "99999", "-1"}) {
    WriteFile("DOOR32.SYS", WithLine(sample, 11, node));
    pc::ResetVideo();
    console::ResetConsole();
    EXPECT_EQ(ReadAs(kBbsDoor32), 0) << node;
    EXPECT_EQ(ScreenLines(),
              (std::vector<std::string>{"Opening \"DOOR32.SYS\".",
                                        std::string("ERROR: DOOR32.SYS names node ") + node +
                                            ", and a node is 1 to 255"}))
        << node;
  }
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
