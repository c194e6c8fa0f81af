/*
 * Checks how the arguments given to the door program turn into fields of the global Door record. A
 * test hands host arguments to SetArguments, calls ParseCommandLine and then compares Door's
 * fields with what the switches should have stored. The words come from CommandLineWords, which
 * splits further than the host did, and CommandLineNode finds the node number alone without
 * needing a full parse. ParseCommandLine leaves a field no switch names as it was, so loops over
 * cases must reset Door, or the field they look at, between parses.
 */
#include "kit/config/command_line.h"

#include <gtest/gtest.h>

#include "kit/reading/command_words.h"
#include "tests/kit/config/door_fixture.h"

using namespace korvex;

namespace {

class CommandLine : public DoorTest {};

// Bytes 0x01, tab and blank all separate words, an empty argument gives no word at all, and 0x7F,
// being above the blank, stays a word.
TEST_F(CommandLine, SplitsWordsAtEveryByteUpToSpace) {
  SetArguments({"/N3\t/B2400", "plain", "/L\x01/V", "", "\x7F"});
  EXPECT_EQ(CommandLineWords(),
            (std::vector<std::string>{"/N3", "/B2400", "plain", "/L", "/V", "\x7F"}));
}

TEST_F(CommandLine, ASwitchInsideOneHostArgumentCountsLikeASeparateOne) {
  SetArguments({"/c2 /n5"});
  ParseCommandLine();
  EXPECT_EQ(Door.ComPort, 2);
  EXPECT_EQ(Door.NodeNumber, 5);
}

struct SwitchCase {
  std::vector<std::string> args;
  int32_t lockedBaud;
  uint8_t comPort;
  uint8_t node;
  bool forceLocal;
  const char* suffix;
  const char* path;
  bool rip;
  bool screenOff;
  bool network;
};

// Numbers wrap to the width of their field: /N300 leaves 300 - 256 = 44 in the one-byte node. A
// '$' makes the number hexadecimal, so /B$9600 is 38400. A path is put in upper case and ends in
// one backslash, which is why a bare /P gives "\" and not an empty path. The suffix keeps two
// characters, so /mxyz gives "XY".
TEST_F(CommandLine, EverySwitchOfTheTable) {
  const SwitchCase cases[] = {
      {{}, 0, 0, 0, false, "", "", false, false, false},
      {{"/l"}, 0, 0, 0, true, "", "", false, false, false},
      {{"/L"}, 0, 0, 0, true, "", "", false, false, false},
      {{"/Lxyz"}, 0, 0, 0, true, "", "", false, false, false},
      {{"-L"}, 0, 0, 0, false, "", "", false, false, false},
      {{"/N3"}, 0, 0, 3, false, "", "", false, false, false},
      {{"/N0"}, 0, 0, 0, false, "", "", false, false, false},
      {{"/N300"}, 0, 0, 44, false, "", "", false, false, false},
      {{"/N"}, 0, 0, 0, false, "", "", false, false, false},
      {{"/B38400"}, 38400, 0, 0, false, "", "", false, false, false},
      {{"/B$9600"}, 38400, 0, 0, false, "", "", false, false, false},
      {{"/b$9600"}, 38400, 0, 0, false, "", "", false, false, false},
      {{"/B"}, 0, 0, 0, false, "", "", false, false, false},
      {{"/B115200"}, 115200, 0, 0, false, "", "", false, false, false},
      {{"/C2"}, 0, 2, 0, false, "", "", false, false, false},
      {{"/Cx"}, 0, 0, 0, false, "", "", false, false, false},
      {{"/C2", "/C4"}, 0, 4, 0, false, "", "", false, false, false},
      {{"/Pc:\\bbs"}, 0, 0, 0, false, "", "C:\\BBS\\", false, false, false},
      {{"/PC:\\BBS\\"}, 0, 0, 0, false, "", "C:\\BBS\\", false, false, false},
      {{"/P"}, 0, 0, 0, false, "", "\\", false, false, false},
      {{"/P/home/bbs/node1"}, 0, 0, 0, false, "", "/HOME/BBS/NODE1\\", false, false, false},
      {{"/M1"}, 0, 0, 0, false, "1", "", false, false, false},
      {{"/mxyz"}, 0, 0, 0, false, "XY", "", false, false, false},
      {{"/M"}, 0, 0, 0, false, "", "", false, false, false},
      {{"/R"}, 0, 0, 0, false, "", "", true, false, false},
      {{"/V"}, 0, 0, 0, false, "", "", false, true, false},
      {{"/W"}, 0, 0, 0, false, "", "", false, false, true},
      {{"/X", "/E", "/", "node1", "3"}, 0, 0, 0, false, "", "", false, false, false},
  };
  for (const SwitchCase& c : cases) {
    // Without this the node 3 of the /N3 case would still be there in a later case that expects 0.
    ResetDoorState();
    std::string shown;
    for (const std::string& a : c.args)
      shown += a + " ";
    SetArguments(c.args);

    ParseCommandLine();
    EXPECT_EQ(Door.LockedBaud, c.lockedBaud) << shown;
    EXPECT_EQ(Door.ComPort, c.comPort) << shown;
    EXPECT_EQ(Door.NodeNumber, c.node) << shown;
    EXPECT_EQ(Door.ForceLocal, c.forceLocal) << shown;
    EXPECT_EQ(Door.ConfigSuffix.str(), c.suffix) << shown;
    EXPECT_EQ(Door.DropFilePath.str(), c.path) << shown;
    EXPECT_EQ(Door.ForceRip, c.rip) << shown;
    EXPECT_EQ(Door.LocalScreenOff, c.screenOff) << shown;
    EXPECT_EQ(Door.NetworkSwitch, c.network) << shown;
  }
}

TEST_F(CommandLine, ClearsTheLocalSwitchThePathAndTheSuffixFirst) {
  Door.ForceLocal = true;
  Door.DropFilePath = "C:\\OLD\\";
  Door.ConfigSuffix = "9";
  Door.NodeNumber = 4;
  ParseCommandLine();
  EXPECT_FALSE(Door.ForceLocal);
  EXPECT_EQ(Door.DropFilePath, "");
  EXPECT_EQ(Door.ConfigSuffix, "");
  EXPECT_EQ(Door.NodeNumber, 4);  // what no switch names stays as it was
}

// The closing backslash a shorter path gets has no room here: all 255 characters are taken by the
// path itself.
TEST_F(CommandLine, AVeryLongPathIsCutToItsField) {
  const std::string path = "/P" + std::string(300, 'd');
  SetArguments({path});
  ParseCommandLine();
  EXPECT_EQ(Door.DropFilePath.size(), 255u);
  EXPECT_EQ(Door.DropFilePath.str(), std::string(255, 'D'));
}

struct NodeCase {
  std::vector<std::string> args;
  uint8_t node;
};

// Start-up needs the node before anything else is read, for the first line of the log.
TEST_F(CommandLine, TheNodeIsKnownBeforeTheSwitchesAreApplied) {
  // The last /N wins, so /n7 followed by /N2 gives 2. A word counts only when it starts with the
  // slash: N4 and x/N5 give nothing, and /L/N9 is a single word that is the local switch. The tab
  // in the last case does split, so its node is 3.
  const NodeCase cases[] = {
      {{}, 0},        {{"/N4"}, 4},     {{"/n7", "/B2400", "/N2"}, 2},
      {{"/N"}, 0},    {{"/N300"}, 44},  {{"N4", "x/N5"}, 0},
      {{"/L/N9"}, 0}, {{"/N3\t/V"}, 3},
  };
  for (const NodeCase& c : cases) {
    SetArguments(c.args);
    EXPECT_EQ(CommandLineNode(), c.node) << ::testing::PrintToString(c.args);
    // ParseCommandLine does not clear the node, so the 44 of the /N300 case would otherwise reach
    // the next case, which expects 0.
    Door.NodeNumber = 0;
    ParseCommandLine();
    EXPECT_EQ(Door.NodeNumber, c.node) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
