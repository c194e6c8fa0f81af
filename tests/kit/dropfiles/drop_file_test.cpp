/*
 * Checks the parts of ReadDropFile that do not depend on one format: the tidying of Door, the stop
 * on a missing file and the search for the file along DropFilePath. Board type 2 has no reader, so
 * the tidying tests use it to run those shared steps on values they put into Door themselves. The
 * path tests go through ParseCommandLine first, since the switch changes the spelling of the
 * directory that the file search then has to match.
 */
#include "kit/dropfiles/drop_file.h"

#include <gtest/gtest.h>

#include "kit/config/command_line.h"
#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

class DropFile : public DropFileTest {};

TEST_F(DropFile, BoardTypesWithoutAReaderOnlyTidyTheState) {
  // None of these codes has a reader. The DOOR.SYS on disk shows that it is not picked up by
  // chance: port and minutes keep their values, while the speed is cleared, the names are
  // upper-cased and ANSI follows from mode 3.
  for (uint8_t type : {0, 2, 16, 255}) {
    WriteFile("DOOR.SYS", ReadFixture("DOOR.SYS"));
    Door.UserFirstName = "mary";
    Door.UserLastName = "o'neil";
    Door.BaudRate = 2400;
    Door.ComPort = 3;
    Door.TimeLeft = 30;
    Door.GraphicsMode = 3;
    Door.LocalMode = true;
    ASSERT_EQ(ReadAs(type), -1);
    EXPECT_EQ(Door.BaudRate, 0);
    EXPECT_EQ(Door.UserFirstName, "MARY");
    EXPECT_EQ(Door.UserLastName, "O'NEIL");
    EXPECT_EQ(Door.ComPort, 3);
    EXPECT_EQ(Door.TimeLeft, 30);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_TRUE(Door.AnsiEnabled);
    EXPECT_TRUE(ScreenLines().empty());
  }
}

TEST_F(DropFile, NodeZeroBecomesOne) {
  for (const auto& [before, after] : {std::pair<uint8_t, uint8_t>{0, 1}, {1, 1}, {7, 7}}) {
    Door.NodeNumber = before;
    ASSERT_EQ(ReadAs(2), -1);
    EXPECT_EQ(Door.NodeNumber, after);
  }
}

TEST_F(DropFile, AnsiFromTheGraphicsMode) {
  const std::pair<uint8_t, bool> cases[] = {{0, false}, {1, false}, {2, false}, {3, true},
                                            {4, true},  {5, true},  {255, true}};
  for (const auto& [mode, ansi] : cases) {
    Door.GraphicsMode = mode;
    // Starts from the opposite value, so the check passes only if the step really sets the flag.
    // Modes from 3 up mean ANSI.
    Door.AnsiEnabled = !ansi;
    ASSERT_EQ(ReadAs(2), -1);
    EXPECT_EQ(Door.AnsiEnabled, ansi) << int(mode);
  }
}

TEST_F(DropFile, TimeLeftIsCappedAtMaxTime) {
  // The cap can only lower the time, so -5 stays -5 even with a cap of 0. The types differ in
  // sign, and the comparison must allow for both: 40000 squeezed into 16 signed bits would be
  // -25536 and cut 100 minutes, while -5 taken as unsigned would be 65531 and be cut to 999.
  const struct {
    int16_t left;
    uint16_t max;
    int16_t result;
  } cases[] = {
      {1200, 999, 999}, {60, 999, 60},   {-5, 999, -5},         {-5, 0, -5},
      {30, 0, 0},       {999, 999, 999}, {32767, 65535, 32767}, {100, 40000, 100},
  };
  for (const auto& c : cases) {
    Door.TimeLeft = c.left;
    Door.MaxTime = c.max;
    ASSERT_EQ(ReadAs(2), -1);
    EXPECT_EQ(Door.TimeLeft, c.result) << c.left << " " << c.max;
  }
}

struct MissingCase {
  uint8_t bbsType;
  const char* progress;  // written before the file is opened, or nullptr
  const char* error;
};

TEST_F(DropFile, EveryMissingFileStopsWithItsOwnMessage) {
  const MissingCase cases[] = {
      {kBbsQuick, nullptr, "ERROR: Can't open DORINFO1.DEF"},
      {kBbsRbbs, nullptr, "ERROR: Can't open DORINFO1.DEF"},
      {kBbsPcb12, nullptr, "ERROR: Can't read system file PCBOARD.SYS"},
      {kBbsWwiv, "Opening file \"Chain.txt\"", "ERROR: Error in opening \"Chain.txt\""},
      {kBbsPcb15, nullptr, "ERROR: ... Unable to open pcboard.sys file..."},
      {kBbsPcb14, nullptr, "ERROR: ... Unable to open pcboard.sys file..."},
      {kBbsPhoenix, "Opening file \"info.bbs\"", "ERROR: Error in opening \"info.bbs\""},
      {kBbsCallinfo, "Opening file \"Callinfo.bbs\".", "ERROR: Error in opening \"Callinfo.bbs\""},
      {kBbsDoorSys, "Opening \"DOOR.SYS\".", "ERROR: Cannot load DOOR.SYS"},
      {kBbsSpitfire, "Opening \"SFDOORS.DAT\".", "ERROR: Cannot load SFDOORS.DAT"},
      {kBbs2am, "Opening JUMPER.DAT", "ERROR: Cannot open JUMPER.DAT"},
      {kBbsTribbs, "Opening TRIBBS.SYS", "ERROR: Cannot open TRIBBS.SYS"},
  };
  // Static, so that the lambda below can set it without a capture.
  static bool exitChainRan;
  for (const MissingCase& c : cases) {
    // Screen, recorded delays and flag start afresh for each row, or output of the row before
    // would be compared as well. Each stop must wait once, for 2000, and still run the exit chain.
    pc::ResetVideo();
    console::ResetConsole();
    delays.clear();
    exitChainRan = false;
    pc::ExitProc = [] { exitChainRan = true; };
    EXPECT_EQ(ReadAs(c.bbsType), 0) << c.error;
    std::vector<std::string> expected;
    if (c.progress != nullptr) expected.emplace_back(c.progress);
    expected.emplace_back(c.error);
    EXPECT_EQ(ScreenLines(), expected);
    EXPECT_EQ(delays, std::vector<uint32_t>{2000}) << c.error;
    EXPECT_TRUE(exitChainRan) << c.error;
  }
}

TEST_F(DropFile, TheDorinfoMessageNamesTheNodeButNotThePath) {
  Door.NodeNumber = 12;
  // With no progress line for this format, the error stands on the first screen row.
  Door.DropFilePath = "C:\\NOWHERE\\";
  EXPECT_EQ(ReadAs(kBbsRbbs), 0);
  EXPECT_EQ(TrimmedScreenRow(1), "ERROR: Can't open DORINFO12.DEF");
}

TEST_F(DropFile, TheUpperCasedPathSwitchFindsALinuxDirectory) {
  WriteFile("node1/door.sys", ReadFixture("DOOR.SYS"));
  // The switch turns the whole path into capitals and adds a backslash, although the directory on
  // disk has its own spelling. The search has to ignore case in the directories as well as in the
  // file name.
  SetArguments({"/P" + dir.Path() + "/node1"});
  ParseCommandLine();
  EXPECT_EQ(Door.DropFilePath.str(), UpperText(dir.Path()) + "/NODE1\\");
  ASSERT_EQ(ReadAs(kBbsDoorSys), -1) << TrimmedScreenRow(2);
  EXPECT_EQ(Door.UserFirstName, "MARTA");
}

TEST_F(DropFile, APathWithBackslashesAndADriveLetterFindsItsFiles) {
  // The stored path is "C:BBS\NODE2\": the search must drop the drive letter, take backslashes as
  // separators and ignore case to arrive at Bbs/Node2/PCBoard.Sys.
  WriteFile("Bbs/Node2/PCBoard.Sys", ReadFixture("pcb15/PCBOARD.SYS"));
  SetArguments({"/Pc:bbs\\node2"});
  ParseCommandLine();
  EXPECT_EQ(Door.DropFilePath, "C:BBS\\NODE2\\");
  ASSERT_EQ(ReadAs(kBbsPcb15), -1);
  EXPECT_EQ(Door.UserFirstName, "ERIK");
}

TEST_F(DropFile, NamesAreCutAt255Characters) {
  // Path and name are joined first and then cut: 250 characters leave room for the 5 of "DOOR.".
  Door.DropFilePath = std::string(250, 'p');
  EXPECT_EQ(DropFileName("DOOR.SYS"), std::string(250, 'p') + "DOOR.");
  Door.DropFilePath = "";
  EXPECT_EQ(DropFileName("DOOR.SYS"), "DOOR.SYS");
}

}  // namespace
