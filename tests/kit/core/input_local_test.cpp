/*
 * Key waits in local mode are checked here with keys queued on the host keyboard before the wait
 * begins. The wait works through the queue in order, acting on or dropping special keys, until a
 * plain key ends it or F10 ends the door.
 */
#include <gtest/gtest.h>

#include "kit/core/input.h"
#include "kit/state/door_state.h"
#include "pc/host/keyboard.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

class LocalInputTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartLocal();
  }
};

TEST_F(LocalInputTest, CtrlAAndCtrlNNeverReachTheDoor) {
  // The literal is split because a hex escape takes in every hex digit after it: joined, \x0Ea
  // would be the single byte 0xEA.
  TypeLocal(
      "\x01\x0E"
      "a");
  EXPECT_EQ(ReadKey(), 'a');
}

TEST_F(LocalInputTest, FunctionKeysWithoutAnActionAndOtherExtendedKeysAreDropped) {
  for (int f : {3, 4, 5, 6, 9})
    PressFunctionKey(f);
  pc::PushExtendedKey(0x48);  // up arrow
  TypeLocal("q");
  EXPECT_EQ(WaitKey(), 'q');
  EXPECT_EQ(Door.TimeAdjust, 0);
  EXPECT_FALSE(Door.HelpLineShown);
}

TEST_F(LocalInputTest, TheCallersLineIsNeverLookedAtInLocalMode) {
  caller.carrier = false;
  // With no carrier and a byte pending, looking at the line would either end the door or consume
  // the r.
  caller.Type("r");
  TypeLocal("l");
  EXPECT_EQ(WaitKey(), 'l');
  EXPECT_FALSE(Door.RemoteKeyed);
  EXPECT_EQ(caller.input.size(), 1u);
}

TEST_F(LocalInputTest, F1TogglesTheHelpLine) {
  Door.StatusRedraw = false;  // the first update after start-up has drawn the status line
  PressFunctionKey(1);
  TypeLocal("a");
  ReadKey();
  EXPECT_TRUE(Door.HelpLineShown);
  EXPECT_EQ(ScreenText(1, 25, 8), " F1=Help");
}

TEST_F(LocalInputTest, F10EjectsTheCallerWithTheMessageAndExitCodeZero) {
  PressFunctionKey(10);
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 0);
  EXPECT_EQ(ScreenText(1, 3, 66),
            "The SYSOP has terminated the game and is returning you to the BBS!");
  EXPECT_EQ(ScreenAttr(1, 3), 0x0F);
}

TEST_F(LocalInputTest, AfterTheChatReadKeyGivesCtrlC) {
  PressFunctionKey(2);
  TypeLocal("hi\x1B");
  EXPECT_EQ(ReadKey(), 3);
  EXPECT_FALSE(Door.InChat);
}

}  // namespace
