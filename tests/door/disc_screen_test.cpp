/*
 * Draws the disc screen through the console writer and compares the cells left in video memory,
 * characters and attributes, with the expected layout. In the drawing tests a title goes into
 * tavo.bbs first, the drawing code reads it from there, and the Screen and Cursor helpers then
 * read the result back with columns and rows counted from 1. The viewer variant has the full 25
 * rows, while the door variant runs in a 24-row window and lands on other rows. The later tests
 * send odd titles and long names down the same path to see where text ends, wraps or is drawn
 * over.
 */
#include "door/disc_screen.h"

#include <gtest/gtest.h>

#include "kit/console/console.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

using namespace korvex;

namespace {

// Code page 437 bytes for the full, upper half and lower half block. They are strings, not chars,
// so that + joins them to the expected rows.
const std::string kBlock = "\xDB";
const std::string kUpper = "\xDF";
const std::string kLower = "\xDC";

// Background 1 (blue) x 10h plus foreground 0Ah (light green).
constexpr uint8_t kLightGreenOnBlue = 0x1A;
constexpr uint8_t kYellowOnBlue = 0x1E;

class DiscScreenTest : public KitTest {
 protected:
  // Draws the viewer's screen on a full-screen console with viewdisc's own flow.
  void DrawViewer(const std::string& title, const std::string& bbsName) {
    dir.Write("tavo.bbs", title);
    ShowDiscScreen(kConsoleWriter, bbsName, ScreenVariant::kViewer);
  }
  TempDir dir;
};

// Builds a full 80-column row: 7 blanks, the block at column 8, 63 cells of inside, the block at
// column 72, 8 blanks. inside must be a single character, or the row grows past 80 and matches
// nothing.
std::string FrameEdgeRow(const std::string& inside) {
  std::string row = std::string(7, ' ') + kBlock;
  for (int i = 0; i < 63; ++i)
    row += inside;
  return row + kBlock + std::string(8, ' ');
}

TEST_F(DiscScreenTest, ViewerScreenMatchesTheLayoutCellByCell) {
  DrawViewer("Encarta 97\r\n", "The Copper Kettle BBS");

  // The frame takes rows 4 to 13, the prompt row 22 and the version line row 25; the other rows
  // must be blank in the fill's colours.
  for (int row : {1, 2, 3, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24}) {
    EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << "row " << row;
    // ASSERT ends the test at the first wrong cell, so a wrong fill colour does not report every
    // cell of the screen.
    for (int x = 1; x <= 80; ++x)
      ASSERT_EQ(ScreenAttr(x, row), kLightGreenOnBlue) << x;
  }
  EXPECT_EQ(ScreenRow(4), FrameEdgeRow(kUpper));
  EXPECT_EQ(ScreenRow(6), FrameEdgeRow(kLower));
  EXPECT_EQ(ScreenRow(13), FrameEdgeRow(kLower));
  for (int row : {7, 8, 10, 12})
    EXPECT_EQ(ScreenRow(row), FrameEdgeRow(" ")) << row;

  EXPECT_EQ(ScreenRow(5), "       " + kBlock + "  V A R N E K   D I S C O R A" +
                              std::string(20, ' ') + " ?   1 . 1 0  " + kBlock +
                              std::string(8, ' '));
  struct Colour {
    int x;
    uint8_t attr;
  };
  // The columns sit on both sides of each colour change, blanks included: the V is at 11, and the
  // blank at 24 still has its colour, while the D at 25 starts the next one. The question mark is
  // at 59 and the version's first digit at 63.
  for (const Colour& c : {Colour{8, 0x1A},
                          {11, 0x1D},
                          {24, 0x1D},
                          {25, 0x1B},
                          {57, 0x1B},
                          {59, 0x14},
                          {63, 0x1F},
                          {70, 0x1F},
                          {71, 0x1A},
                          {72, 0x1A}})
    EXPECT_EQ(ScreenAttr(c.x, 5), c.attr) << "row 5 column " << c.x;

  // The 65 columns read are 8 to 72, from one side of the frame to the other. The name starts at
  // column 39 and its 21 characters end at 59, so 12 blanks remain before the side at 72.
  EXPECT_EQ(ScreenText(8, 9, 65), kBlock +
                                      "     \xFE  You Are Currently On: The Copper Kettle BBS" +
                                      std::string(12, ' ') + kBlock);
  EXPECT_EQ(ScreenAttr(14, 9), 0x1B);
  for (int x : {17, 21, 25, 35})
    EXPECT_EQ(ScreenAttr(x, 9), 0x12) << "capital at " << x;
  for (int x : {18, 22, 26, 36, 37})
    EXPECT_EQ(ScreenAttr(x, 9), kLightGreenOnBlue) << x;
  EXPECT_EQ(ScreenAttr(39, 9), kYellowOnBlue);
  EXPECT_EQ(ScreenAttr(59, 9), kYellowOnBlue);

  // Same arithmetic as row 9: the title's 10 characters fill columns 45 to 54, which leaves 17
  // blanks up to column 71.
  EXPECT_EQ(ScreenText(8, 11, 65), kBlock + "     \xFE  The CD Currently Online Is: Encarta 97" +
                                       std::string(17, ' ') + kBlock);
  for (int x : {17, 21, 24, 34, 41})
    EXPECT_EQ(ScreenAttr(x, 11), 0x12) << "capital at " << x;
  EXPECT_EQ(ScreenAttr(45, 11), kYellowOnBlue);
  EXPECT_EQ(ScreenAttr(54, 11), kYellowOnBlue);

  EXPECT_EQ(ScreenText(1, 22, 68),
            std::string(20, ' ') + "Press [ENTER] To Return To The Copper Kettle BBS");
  EXPECT_EQ(ScreenAttr(21, 22), kYellowOnBlue);
  // The brackets at 27 and 33 have a different colour from the word ENTER between them.
  EXPECT_EQ(ScreenAttr(27, 22), 0x19);
  EXPECT_EQ(ScreenAttr(28, 22), 0x1B);
  EXPECT_EQ(ScreenAttr(33, 22), 0x19);
  EXPECT_EQ(ScreenAttr(35, 22), kYellowOnBlue);
  EXPECT_EQ(ScreenAttr(48, 22), kYellowOnBlue);

  EXPECT_EQ(ScreenRow(25), "   Varnek Discora? 1.10" + std::string(57, ' '));
  // The text is 23 characters long, but its colour runs on over three trailing blanks to column
  // 26.
  for (int x = 1; x <= 26; ++x)
    EXPECT_EQ(ScreenAttr(x, 25), 0x3A) << x;
  // The fill ends with row 24; the rest of row 25 keeps the colours of the first clear.
  for (int x = 27; x <= 80; ++x)
    EXPECT_EQ(ScreenAttr(x, 25), 0x07) << x;
  // The cursor rests on the closing bracket of [ENTER], not behind the text on row 25.
  EXPECT_EQ(CursorX(), 33);
  EXPECT_EQ(CursorY(), 22);
}

TEST_F(DiscScreenTest, DoorVariantScrollsTheKitWindowOnce) {
  dir.Write("tavo.bbs", "Encarta 97\r\n");
  console::Window(1, 1, 80, 24);
  console::GotoXY(1, 1);
  console::Write("");
  // VideoCell counts from 0, so this cell is column 1, row 25 for ScreenText below.
  pc::VideoCell(0, 24).ch = 'S';  // the status row, outside the window
  DiscFile disc;
  // The file is opened before the screen is cleared, so a missing one ends the program with the
  // old screen still there.
  OpenDiscFile(disc);
  console::ClrScr();
  DrawDiscScreen(kConsoleWriter, "Board", disc);
  DrawReturnFooter(kConsoleWriter, "Board", ScreenVariant::kDoor);
  // The frame is one row higher than in the viewer (3 instead of 4) because the window scrolled.
  // The prompt on row 21 and the version line on row 24 are placed there by the door variant
  // itself.
  EXPECT_EQ(ScreenRow(3), FrameEdgeRow(kUpper));
  EXPECT_EQ(ScreenRow(12), FrameEdgeRow(kLower));
  EXPECT_EQ(ScreenText(21, 21, 32), "Press [ENTER] To Return To Board");
  EXPECT_EQ(ScreenText(1, 24, 26), "   Varnek Discora? 1.10   ");
  EXPECT_EQ(ScreenText(1, 25, 1), "S");
  EXPECT_EQ(CursorX(), 33);
  EXPECT_EQ(CursorY(), 21);
}

TEST_F(DiscScreenTest, TitleIsTheFirstLineUpToCarriageReturnOrCtrlZ) {
  struct Case {
    std::string file;
    std::string shown;  // at column 45 of row 11
  };
  for (const Case& c : {Case{"Encarta\r\nsecond", "Encarta"}, Case{"Moby\x1Atail", "Moby"},
                        Case{"", ""}, Case{"\rlater", ""}, Case{"-NONE-", "-NONE-"}}) {
    // gtest has already run SetUp once for the test; running it again gives each further case the
    // fixture's starting state too.
    SetUp();
    DrawViewer(c.file, "B");
    // One column more than the title is read and must be blank: for Moby that is five columns, so
    // a leftover "tail" would show. An empty title still checks column 45.
    EXPECT_EQ(ScreenText(45, 11, static_cast<int>(c.shown.size()) + 1), c.shown + " ")
        << "file " << c.file;
    EXPECT_EQ(ScreenText(72, 11, 1), kBlock);
  }
}

// A title a sysop wrote with a Linux editor: the first line alone decides, and a UTF-8 one shows
// as the code page's characters.
TEST_F(DiscScreenTest, AUtf8TitleIsShownAsItsCp437Characters) {
  struct Case {
    std::string file;
    std::string shown;
  };
  // Characters that code page 437 lacks, such as the curly quote and the dash, become question
  // marks, and a byte order mark is dropped. The last two first lines are not valid UTF-8, so
  // their bytes stay as they are, even with a UTF-8 second line. Some literals are split because a
  // following C or d would be read as part of the hex escape.
  for (const Case& c : {Case{"Enciclopedia Española\r\n", "Enciclopedia Espa\xA4ola"},
                        Case{"Encarta ’97 – Édition\r\n",
                             "Encarta ?97 ? \x90"
                             "dition"},
                        Case{"\xEF\xBB\xBF"
                             "Café\r\n",
                             "Caf\x82"},
                        Case{"Caf\x82\r\nsecond line Español", "Caf\x82"},
                        Case{"\xC9\xCD\xBB box\r\n", "\xC9\xCD\xBB box"}}) {
    SetUp();
    DrawViewer(c.file, "B");
    EXPECT_EQ(ScreenText(45, 11, static_cast<int>(c.shown.size()) + 1), c.shown + " ")
        << "file " << c.file;
    EXPECT_EQ(ScreenText(72, 11, 1), kBlock);
  }
}

TEST_F(DiscScreenTest, LineFeedsInTheTitleMoveDownARowAndTheFrameIsRedrawn) {
  // A bare line feed does not end the title, and it keeps the column.
  DrawViewer("one\ntwo\nthree", "B");
  EXPECT_EQ(ScreenText(45, 11, 3), "one");
  // The second line lands on row 12 at column 48, which the frame's side row then overwrites;
  // the third on row 13 at column 51, overwritten by the bottom edge.
  EXPECT_EQ(ScreenRow(12), FrameEdgeRow(" "));
  EXPECT_EQ(ScreenRow(13), FrameEdgeRow(kLower));
}

TEST_F(DiscScreenTest, LongNamesCoverTheFrameAndWrap) {
  const std::string name(40, 'N');
  const std::string title(50, 'T');
  DrawViewer(title, name);
  EXPECT_EQ(ScreenText(39, 9, 40), name) << "a 40-character name reaches column 78";
  EXPECT_EQ(ScreenText(79, 9, 2), "  ");
  // Columns 45 to 80 hold 36 characters; the other 14 go to row 12.
  EXPECT_EQ(ScreenText(45, 11, 36), std::string(36, 'T'));
  // Characters 37 to 50 wrapped onto row 12, which the side row drew over.
  EXPECT_EQ(ScreenRow(12), FrameEdgeRow(" "));
  // From column 48 there is room for 33 of the 40 characters, which leaves 7 for row 23.
  EXPECT_EQ(ScreenText(48, 22, 33), std::string(33, 'N')) << "the footer's name wraps";
  EXPECT_EQ(ScreenText(1, 23, 8), std::string(7, 'N') + " ");
}

TEST_F(DiscScreenTest, MissingDiscFileIsARunTimeErrorWithDosErrorTwo) {
  // No tavo.bbs is written in this test; DOS error 2 is "file not found".
  EXPECT_EQ(ExitCodeOf([] {
              DiscFile disc;
              OpenDiscFile(disc);
            }),
            2);
}

}  // namespace
