/*
 * Drives the console routines and checks what they leave on the local screen: characters,
 * attributes and cursor. CursorX and CursorY count from the corner of the whole screen,
 * console::WhereX and WhereY from the corner of the current window. Window, colours and cursor
 * carry over from call to call, so the order of the steps within a test matters.
 */
#include "kit/console/console.h"

#include <gtest/gtest.h>

#include "pc/host/keyboard.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

class ConsoleTest : public KitTest {};

TEST_F(ConsoleTest, WritingInTheLastColumnWrapsToTheNextRowAtOnce) {
  console::GotoXY(79, 1);
  console::Write("ab");
  EXPECT_EQ(ScreenText(79, 1, 2), "ab");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, ARowBelowTheWindowScrollsOnlyTheWindow) {
  console::Write("top");
  console::GotoXY(1, 25);
  console::Write("status");
  // Row 25 is written first, while the window still covers it. Setting the window also moves the
  // cursor to its corner, hence the GotoXY that follows.
  console::Window(1, 1, 80, 24);
  console::GotoXY(1, 24);
  console::Write("last");
  console::GotoXY(80, 24);
  console::Write("x");  // wraps below row 24: the window scrolls
  EXPECT_EQ(ScreenText(1, 23, 4), "last");
  EXPECT_EQ(ScreenText(80, 23, 1), "x");
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
  EXPECT_EQ(ScreenText(1, 25, 6), "status") << "row 25 lies outside the window";
  EXPECT_EQ(ScreenText(1, 1, 3), std::string(3, ' ')) << "row 1 scrolled away";
  EXPECT_EQ(CursorY(), 24);
}

// The bottom row of the whole screen: a write that reaches column 80 must not wrap below the
// screen and scroll it.
TEST_F(ConsoleTest, AWriteInTheRowNeverLeavesItAndCutsWhatDoesNotFit) {
  console::Write("top");
  console::GotoXY(74, 25);
  console::WriteInRow("1003:58");
  EXPECT_EQ(ScreenText(74, 25, 7), "1003:58");
  EXPECT_EQ(ScreenText(1, 1, 3), "top") << "nothing scrolled";
  EXPECT_EQ(CursorX(), 80);
  EXPECT_EQ(CursorY(), 25);
  console::GotoXY(74, 25);
  console::WriteInRow("10004:59");
  EXPECT_EQ(ScreenText(74, 25, 7), "10004:5") << "what does not fit is not drawn";
  EXPECT_EQ(ScreenText(1, 1, 3), "top");
  console::GotoXY(78, 25);
  // From column 78 only a, b and c fit and d is dropped. The carriage return then makes room
  // again, so x, y and z land in columns 1 to 3.
  console::WriteInRow("abcd\rxy\nz");
  EXPECT_EQ(ScreenText(78, 25, 3), "abc");
  EXPECT_EQ(ScreenText(1, 25, 3), "xyz")
      << "carriage return goes to column 1, line feed is passed over";
  EXPECT_EQ(CursorY(), 25);
  EXPECT_EQ(ScreenText(1, 1, 3), "top");
}

TEST_F(ConsoleTest, ControlCharactersActAndOtherBytesAreDrawnAsGlyphs) {
  console::Write("abc\rX");
  EXPECT_EQ(ScreenText(1, 1, 3), "Xbc");
  console::Write("\n");
  EXPECT_EQ(CursorX(), 2) << "line feed keeps the column";
  EXPECT_EQ(CursorY(), 2);
  console::Write("\b\b\b");
  EXPECT_EQ(CursorX(), 1) << "backspace stops at column 1";
  console::Write("\x1B[1m");
  EXPECT_EQ(ScreenText(1, 2, 4), "\x1B[1m") << "an escape sequence is not interpreted";
}

TEST_F(ConsoleTest, ColoursAndBlink) {
  console::TextColor(14);
  console::TextBackground(1);
  console::Write("a");
  // The background is the high half of the attribute and blink adds 0x80: 0x80 + 0x10 + 4 gives
  // 0x94. In the table below, 44 is colour 12 blinking, 0x9C, and 15 turns blink off again.
  console::TextColor(16 + 4);  // red, blinking
  console::Write("b");
  EXPECT_EQ(ScreenAttr(1, 1), 0x1E);
  EXPECT_EQ(ScreenAttr(2, 1), 0x94);
  // Numbers of 32 and more blink as 16-31 do, in their colour mod 16.
  const struct {
    int colour;
    uint8_t attr;
  } cases[] = {{32, 0x90}, {44, 0x9C}, {63, 0x9F}, {255, 0x9F}, {15, 0x1F}};
  for (const auto& c : cases) {
    console::TextColor(c.colour);
    EXPECT_EQ(console::TextAttr(), c.attr) << c.colour;
  }
}

TEST_F(ConsoleTest, WindowPositionsAreRelativeAndOutsidePositionsAreIgnored) {
  console::Window(10, 5, 20, 8);
  EXPECT_EQ(CursorX(), 10);
  EXPECT_EQ(CursorY(), 5);
  // Column 10 + 3 - 1 is 12 and row 5 + 2 - 1 is 6. The window has four rows, so row 5 further
  // down is refused and the cursor stays.
  console::GotoXY(3, 2);
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(console::WhereY(), 2);
  EXPECT_EQ(CursorX(), 12);
  EXPECT_EQ(CursorY(), 6);
  console::GotoXY(12, 1);  // the window is 11 columns wide
  EXPECT_EQ(console::WhereX(), 3);
  console::GotoXY(1, 5);
  EXPECT_EQ(console::WhereY(), 2);
}

TEST_F(ConsoleTest, ClearWindowAndClearToEndOfRowStayInsideTheWindow) {
  for (int r = 1; r <= 25; ++r) {
    console::GotoXY(1, r);
    // The last row gets only 79 characters; an 80th would wrap below the screen and scroll the
    // pattern up.
    console::Write(std::string(r == 25 ? 79 : 80, '#'));
  }
  console::Window(5, 2, 10, 3);
  console::TextBackground(1);
  console::ClrScr();
  // Column 4 keeps its mark, columns 5 to 10 are the six cleared ones, and column 11 keeps its
  // mark.
  EXPECT_EQ(ScreenText(4, 2, 8), "#      #");
  EXPECT_EQ(ScreenAttr(5, 3), 0x17);
  EXPECT_EQ(CursorX(), 5);
  EXPECT_EQ(CursorY(), 2);
  console::Window(1, 1, 80, 25);
  console::GotoXY(70, 10);
  console::ClrEol();
  EXPECT_EQ(ScreenText(69, 10, 12), "#           ");
}

TEST_F(ConsoleTest, ReadLineEchoesEditsWithBackspaceAndEndsOnEnter) {
  // The backspace takes the o off both the line and the screen, and p fills its place.
  TypeLocal("helo\bp\r");
  EXPECT_EQ(console::ReadLine(), "help");
  EXPECT_EQ(ScreenText(1, 1, 5), "help ");
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, ReadLineTakesAtMost126Characters) {
  TypeLocal(std::string(130, 'x') + "\r");
  EXPECT_EQ(console::ReadLine(), std::string(126, 'x'));
}

TEST_F(ConsoleTest, ReadLineIgnoresExtendedKeysAndEndsWhenTheKeyboardIsGone) {
  pc::PushExtendedKey(0x48);  // up arrow
  TypeLocal("ok");
  // The keys already queued are still read after the keyboard goes; the line then ends without an
  // Enter.
  pc::SetKeyboardAttached(false);
  EXPECT_EQ(console::ReadLine(), "ok");
}

TEST_F(ConsoleTest, TextModeIsReadAndSetThroughTheVideoBios) {
  EXPECT_EQ(console::LastMode(), 3);
  // A smaller window and a character are set up first, so that the checks show TextMode restoring
  // the full window and clearing the screen.
  console::Window(1, 1, 80, 24);
  console::Write("x");
  console::TextMode(7);
  EXPECT_EQ(console::LastMode(), 7);
  EXPECT_EQ(console::WindowBottom(), 25);
  EXPECT_EQ(ScreenText(1, 1, 1), " ");
}

}  // namespace
