/*
 * Output calls are checked on a door in local mode, where nothing goes to the caller. A colour
 * call updates the door's current colours and, unless mono or the switched-off local screen
 * prevents it, the console attribute that later text is drawn with. The tests therefore compare
 * the bookkeeping in Door with the console's attribute, cursor and screen cells.
 */
#include <gtest/gtest.h>

#include "kit/console/console.h"
#include "kit/core/output.h"
#include "kit/state/door_state.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

class LocalOutputTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    StartLocal();
  }
};

TEST_F(LocalOutputTest, LocalModeKeepsTheColourBookkeepingAndSendsNothing) {
  caller.carrier = false;  // the carrier is not even tested
  SetForeground(14);
  SetBackground(1);
  WriteText("hi");
  EXPECT_EQ(Door.CurrentFore, 14);
  EXPECT_EQ(Door.CurrentBack, 1);
  EXPECT_EQ(Door.LocalFore, 14);
  // An attribute is background times 16 plus foreground: 1 and 14 give 0x1E, and 3 and 12 below
  // give 0x3C.
  EXPECT_EQ(ScreenAttr(1, 1), 0x1E);
  SetColors(12, 3);
  EXPECT_EQ(Door.CurrentFore, 12);
  EXPECT_EQ(Door.CurrentBack, 3);
  EXPECT_EQ(console::TextAttr(), 0x3C);
  EXPECT_EQ(caller.sent, "");
}

TEST_F(LocalOutputTest, OutOfRangeColoursChangeNothing) {
  SetForeground(32);
  SetBackground(8);
  // One bad colour refuses the pair: the valid background 1 here and the valid foreground 1 in the
  // next call are not applied either.
  SetColors(40, 1);
  SetColors(1, 9);
  EXPECT_EQ(Door.CurrentFore, 7);
  EXPECT_EQ(Door.CurrentBack, 0);
  EXPECT_EQ(console::TextAttr(), 0x07);
}

TEST_F(LocalOutputTest, BlinkingForegroundsBlinkLocally) {
  SetForeground(16 + 14);
  WriteText("x");
  // Foregrounds from 16 up are the colour plus blink: 30 is 14 with the attribute's top bit set,
  // 0x8E.
  EXPECT_EQ(ScreenAttr(1, 1), 0x8E);
  EXPECT_EQ(Door.LocalFore, 30);
}

TEST_F(LocalOutputTest, MonoKeepsTheLocalColoursButRecordsThem) {
  Door.UseColor = false;
  SetForeground(14);
  EXPECT_EQ(Door.LocalFore, 14);
  EXPECT_EQ(console::TextAttr(), 0x07);
}

TEST_F(LocalOutputTest, GotoXYOutsideTheWindowLeavesTheLocalCursor) {
  GotoXY(10, 5);
  GotoXY(10, 25);  // the status row lies outside the kit's window
  EXPECT_EQ(console::WhereX(), 10);
  EXPECT_EQ(console::WhereY(), 5);
}

TEST_F(LocalOutputTest, ClearLinesClearsEachRowFromTheColumn) {
  for (int r = 1; r <= 5; ++r) {
    GotoXY(1, static_cast<int16_t>(r));
    WriteText(std::string(10, '#'));
  }
  ClearLines(4, 2, 4);
  EXPECT_EQ(ScreenText(1, 1, 10), std::string(10, '#'));
  // Clearing starts at column 4, so the marks in columns 1 to 3 stay.
  EXPECT_EQ(ScreenText(1, 3, 10), "###       ");
  EXPECT_EQ(ScreenText(1, 5, 10), std::string(10, '#'));
  ClearLines(1, 5, 4);  // first after last: nothing
  EXPECT_EQ(ScreenText(1, 5, 10), std::string(10, '#'));
}

class LocalScreenOffTest : public LocalOutputTest {
 protected:
  void SetUp() override {
    LocalOutputTest::SetUp();
    Door.LocalScreenOff = true;
  }
};

TEST_F(LocalScreenOffTest, ClearScreenShowsTheNoticeInTheStatusColours) {
  ClearScreen();
  EXPECT_EQ(ScreenText(26, 10, 28), "Another Korvex 7.0 Door Game");
  EXPECT_EQ(ScreenText(26, 12, 29), "Local screen mode turned off.");
  EXPECT_EQ(ScreenAttr(1, 1), 0x17);
  EXPECT_EQ(ScreenAttr(80, 24), 0x17);
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
}

TEST_F(LocalScreenOffTest, TextOnlyMovesTheCursorAlongItsRow) {
  GotoXY(70, 3);
  WriteText("abcde");
  EXPECT_EQ(ScreenText(70, 3, 5), "     ");
  EXPECT_EQ(console::WhereX(), 75);
  // The cursor stands at 75 after five letters from column 70; six more would make it 81, so it
  // does not move at all.
  WriteText("123456");  // would pass column 80: stays
  EXPECT_EQ(console::WhereX(), 75);
  WriteLine("ab");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 4);
}

TEST_F(LocalScreenOffTest, ColourChangesLeaveTheLocalColoursAlone) {
  SetForeground(14);
  SetBackground(4);
  EXPECT_EQ(Door.CurrentFore, 14);
  EXPECT_EQ(Door.CurrentBack, 4);
  EXPECT_EQ(Door.LocalFore, 7);
  EXPECT_EQ(console::TextAttr(), 0x07);
}

}  // namespace
