/*
 * Output calls are checked on a remote door by the exact bytes the caller receives. Colour
 * sequences depend on the colours the door believes are current, so tests set those with From,
 * make one change and take the bytes with Sent. The later tests cover text, clears and cursor
 * moves, and the carrier test that can end the door before anything is shown.
 */
#include <gtest/gtest.h>

#include "kit/console/console.h"
#include "kit/core/output.h"
#include "kit/state/door_state.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

const std::string E = "\x1B";

class RemoteOutputTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartRemote();
  }
  // What the caller received since the last call.
  std::string Sent() {
    std::string s = caller.sent;
    caller.sent.clear();
    return s;
  }
  // Only the bookkeeping is set, so nothing is sent and the next colour call starts from a known
  // pair.
  void From(uint8_t fore, uint8_t back) {
    Door.CurrentFore = fore;
    Door.CurrentBack = back;
  }
};

TEST_F(RemoteOutputTest, ColourChangesSendTheShortestSequence) {
  From(2, 0);
  SetForeground(14);
  // 14 is bold plus 6, and 6 is ANSI colour 3, since the two schemes swap red and blue: hence 1
  // and 33.
  EXPECT_EQ(Sent(), E + "[1;33m");
  SetBackground(1);
  EXPECT_EQ(Sent(), E + "[44m");
  SetForeground(10);
  EXPECT_EQ(Sent(), E + "[32m");
  SetForeground(6);
  // Bold can only be dropped by a reset, which also loses the blue background, so 44 is sent
  // again.
  EXPECT_EQ(Sent(), E + "[0;33;44m");

  From(14, 1);
  SetForeground(2);
  EXPECT_EQ(Sent(), E + "[0;32;44m");

  From(7, 0);
  SetForeground(8);
  EXPECT_EQ(Sent(), E + "[1;30m");
  SetForeground(20);
  // From 8 to 20 bold must go and blink come: reset, 5, then 31. The background is black, which
  // the reset already gives.
  EXPECT_EQ(Sent(), E + "[0;5;31m");
  SetForeground(28);
  EXPECT_EQ(Sent(), E + "[1;31m");
  SetForeground(3);
  EXPECT_EQ(Sent(), E + "[0;36m");

  From(12, 3);
  SetColors(4, 0);
  EXPECT_EQ(Sent(), E + "[0;31m");
  From(12, 3);
  SetColors(4, 5);
  EXPECT_EQ(Sent(), E + "[0;31;45m");
  From(2, 3);
  SetColors(9, 0);
  // Going from 2 to 9 adds bold without a reset, so the black background has to be sent as 40.
  EXPECT_EQ(Sent(), E + "[1;34;40m");
  EXPECT_EQ(Door.CurrentFore, 9);
  EXPECT_EQ(Door.CurrentBack, 0);
}

TEST_F(RemoteOutputTest, LightGreyOnBlackIsAlwaysTheReset) {
  From(3, 0);
  SetForeground(7);
  EXPECT_EQ(Sent(), E + "[0m");
  From(7, 4);
  SetBackground(0);
  EXPECT_EQ(Sent(), E + "[0m");
  From(12, 3);
  SetColors(7, 0);
  EXPECT_EQ(Sent(), E + "[0m");
}

TEST_F(RemoteOutputTest, NoChangeAndOutOfRangeSendNothing) {
  From(7, 0);
  SetForeground(7);
  SetBackground(0);
  SetColors(7, 0);
  SetForeground(32);
  SetBackground(8);
  EXPECT_EQ(Sent(), "");
  From(3, 2);
  SetColors(3, 5);  // only the background differs
  EXPECT_EQ(Sent(), E + "[45m");
}

TEST_F(RemoteOutputTest, TextClearsAndCursorMovesGoToBothSides) {
  WriteText("Hi");
  GotoXY(39, 9);
  WriteLine("x");
  ClearToEol();
  ClearScreen();
  WriteChar('!');
  // The cursor sequence puts the row first: column 39, row 9 becomes 9;39.
  EXPECT_EQ(Sent(), "Hi" + E + "[9;39f" + "x\r\n" + E + "[K" + E + "[2J" + "!");
  EXPECT_EQ(ScreenText(1, 1, 1), "!");
}

TEST_F(RemoteOutputTest, ClearLinesGoesToEachRowAndClearsIt) {
  ClearLines(1, 22, 24);
  EXPECT_EQ(Sent(), E + "[22;1f" + E + "[K" + E + "[23;1f" + E + "[K" + E + "[24;1f" + E + "[K");
}

TEST_F(RemoteOutputTest, LostCarrierEndsTheDoorAtTheNextText) {
  caller.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { WriteText("never"); }), 0);
  EXPECT_TRUE(Door.CarrierDropped);
  EXPECT_EQ(ScreenText(1, 2, 34), "Carrier Dropped, returning to BBS.");
  EXPECT_EQ(ScreenText(1, 1, 5), "     ") << "the text itself was not shown";
}

TEST_F(RemoteOutputTest, EvenAnEmptyTextTestsTheCarrier) {
  caller.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { WriteText(""); }), 0);
  EXPECT_TRUE(Door.CarrierDropped);
}

TEST_F(RemoteOutputTest, TheExitChainRunsWhenTheCarrierIsLost) {
  // Static, so that the lambda can reach it without a capture; it keeps its value if the test is
  // repeated, hence the reset below.
  static bool ran = false;
  ran = false;
  pc::ExitProc = [] { ran = true; };
  caller.carrier = false;
  EXPECT_EQ(ExitCodeOf([] { GotoXY(1, 1); }), 0);
  EXPECT_TRUE(ran);
}

TEST_F(RemoteOutputTest, TheLocalScreenOffStillSendsEverything) {
  Door.LocalScreenOff = true;
  ClearScreen();
  WriteText("abc");
  EXPECT_EQ(Sent(), E + "[2J" + "abc");
  EXPECT_EQ(ScreenText(26, 12, 29), "Local screen mode turned off.");
}

}  // namespace
