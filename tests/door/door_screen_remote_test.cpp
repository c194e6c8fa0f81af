/*
 * Draws the disc screen through the door writer and checks both of its outputs: the ANSI bytes
 * sent to the caller and the local video memory. The bytes are compared directly at the places
 * where order matters, then fed to a terminal model to see the picture they make.
 */
#include <gtest/gtest.h>

#include "door/disc_screen.h"
#include "door/door_writer.h"
#include "kit/core/output.h"
#include "kit/state/door_state.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

using namespace korvex;

namespace {

const std::string kBlock = "\xDB";

class DoorScreenTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartRemote();
    // The colours start-up leaves for an ANSI caller: 7 on 1.
    SetBackground(1);
    // Cleared last, so that nothing sent during the set-up shifts the byte offsets the test counts
    // from.
    caller.sent.clear();
    dir.Write("tavo.bbs", "Encarta 97\r\n");
  }
  TempDir dir;
};

TEST_F(DoorScreenTest, TheCallerReceivesTheWholeScreenInAnsi) {
  ShowDiscScreen(kDoorWriter, "The Copper Kettle BBS", ScreenVariant::kDoor);
  const std::string& s = caller.sent;
  // One 7-byte colour sequence and two 4-byte clears make up these 15 bytes.
  EXPECT_EQ(s.substr(0, 15), "\x1B[1;33m\x1B[2J\x1B[2J");
  EXPECT_EQ(s.substr(15, 13), "\x1B[32m" + std::string(8, ' '));
  EXPECT_NE(s.find("\x1B[9;39f\x1B[33mThe Copper Kettle BBS"), std::string::npos);
  // After the title the cursor goes straight to column 1 of row 12, so the side row is drawn over
  // anything that wrapped there.
  EXPECT_NE(s.find("\x1B[11;45f\x1B[33mEncarta 97\x1B[32m\x1B[12;1f"), std::string::npos);
  EXPECT_NE(s.find("\x1B[24;1f\x1B[46m\x1B[32m   Varnek Discora? 1.10   \x1B[21;33f"),
            std::string::npos);
  // The cursor move is 8 bytes long and must be the very end of the stream.
  EXPECT_EQ(s.substr(s.size() - 8), "\x1B[21;33f");

  CallerTerminal terminal;
  terminal.Feed(s);
  EXPECT_EQ(terminal.Unknown(), "");
  // The caller's frame stays on rows 4 to 13, since the 24-row window that scrolls exists only on
  // the local side.
  EXPECT_EQ(terminal.Text(8, 4, 1), kBlock);
  EXPECT_EQ(terminal.Text(8, 13, 1), kBlock);
  EXPECT_EQ(terminal.Text(11, 5, 11), "V A R N E K");
  EXPECT_EQ(terminal.Text(39, 9, 21), "The Copper Kettle BBS");
  EXPECT_EQ(terminal.Text(45, 11, 10), "Encarta 97");
  EXPECT_EQ(terminal.Attr(45, 11), 0x1E);
  EXPECT_EQ(terminal.Text(21, 21, 48), "Press [ENTER] To Return To The Copper Kettle BBS");
  EXPECT_EQ(terminal.Text(1, 24, 26), "   Varnek Discora? 1.10   ");
  // ANSI numbers colours differently: 46 is cyan, 3 in the attribute byte, and 32 is green, 2,
  // plus 8 for the intensity.
  EXPECT_EQ(terminal.Attr(1, 24), 0x3A);
  EXPECT_EQ(terminal.Attr(27, 24), 0x1A);
  EXPECT_EQ(terminal.Row(25), std::string(80, ' '));
  EXPECT_EQ(terminal.CursorX(), 33);
  EXPECT_EQ(terminal.CursorY(), 21);
}

TEST_F(DoorScreenTest, TheLocalWindowScrollsOnceAndTheStatusRowIsUntouched) {
  pc::VideoCell(0, 24).ch = 'S';
  ShowDiscScreen(kDoorWriter, "Board", ScreenVariant::kDoor);
  // One row above the caller's frame, while the prompt and version line share the same rows on
  // both sides.
  EXPECT_EQ(ScreenText(8, 3, 1), kBlock);
  EXPECT_EQ(ScreenText(8, 12, 1), kBlock);
  EXPECT_EQ(ScreenText(11, 4, 11), "V A R N E K");
  EXPECT_EQ(ScreenText(21, 21, 32), "Press [ENTER] To Return To Board");
  EXPECT_EQ(ScreenText(1, 24, 26), "   Varnek Discora? 1.10   ");
  EXPECT_EQ(ScreenText(1, 25, 1), "S");
}

}  // namespace
