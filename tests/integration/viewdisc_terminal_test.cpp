// viewdisc in a real 80 x 25 terminal: what the terminal shows is exactly video memory.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ansi_screen.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::string kViewDisc = KORVEX_BIN_DIR "/viewdisc";

struct Dump {
  std::vector<std::string> glyphRows;  // 25 rows of UTF-8
  std::vector<std::string> attrRows;   // 25 rows of 160 hex digits
  std::string cursor;
};

Dump ParseDump(const std::string& text) {
  Dump d;
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < 25 && std::getline(in, line); ++i)
    d.glyphRows.push_back(line);
  for (int i = 0; i < 25 && std::getline(in, line); ++i)
    d.attrRows.push_back(line);
  std::getline(in, d.cursor);
  return d;
}

int AttrInDump(const Dump& d, int column, int row) {
  return std::stoi(d.attrRows[row].substr(column * 2, 2), nullptr, 16);
}

class ViewDiscTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(TmuxPane::Available(), "tmux");
    dir.Write("tavo.cfg", "BBSNAME The Copper Kettle BBS\r\nBBSTYPE LOCAL\r\n");
  }
  TmuxOptions Options() const {
    TmuxOptions o;
    o.directory = dir.Path();
    o.env = {{"KORVEX_SCREEN_DUMP", dir.File("screen.txt")}};
    return o;
  }
  ScratchDir dir;
};

TEST_F(ViewDiscTerminal, TheTerminalShowsVideoMemoryCellForCell) {
  dir.Write("tavo.bbs", "Encarta 97\r\n");
  TmuxPane pane({kViewDisc}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitForText("Varnek Discora"));
  const AnsiScreen s = pane.Screen();
  const std::string cursor = pane.Query("#{cursor_x} #{cursor_y} #{cursor_flag}");
  pane.SendKeys({"Enter"});
  ASSERT_EQ(pane.WaitForExit(), 0);

  // Enter echoes nothing, so the snapshot at the end is the picture the sysop was looking at.
  const Dump d = ParseDump(dir.Read("screen.txt"));
  ASSERT_EQ(d.glyphRows.size(), 25u);
  ASSERT_EQ(d.attrRows.size(), 25u);
  // A blank shows only its background: its foreground and blink cannot be seen, and the
  // renderer leaves them as the terminal has them.
  int wrong = 0;
  for (int y = 0; y < 25; ++y) {
    EXPECT_EQ(s.Row(y), d.glyphRows[y]) << "row " << y + 1;
    for (int x = 0; x < 80; ++x) {
      const int want = AttrInDump(d, x, y);
      const bool same =
          s.Glyph(x, y) == " " ? (s.Attr(x, y) & 0x70) == (want & 0x70) : s.Attr(x, y) == want;
      if (!same && ++wrong < 5)
        ADD_FAILURE() << "attribute at " << x + 1 << "," << y + 1 << ": " << std::hex
                      << int(s.Attr(x, y)) << ", want " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(d.cursor, "cursor 33 22");
  EXPECT_EQ(cursor, "32 21 1");

  // The frame's glyphs as such, and the product bar in light green on cyan.
  EXPECT_EQ(s.Row(3, 7, 3), "█▀▀");
  EXPECT_EQ(s.Row(5, 7, 3), "█▄▄");
  EXPECT_EQ(s.Row(8, 13, 1), "■");
  EXPECT_EQ(s.Row(8, 38, 21), "The Copper Kettle BBS");
  EXPECT_EQ(s.Row(10, 44, 10), "Encarta 97");
  EXPECT_EQ(s.Attr(44, 10), 0x1E);
  EXPECT_EQ(s.Row(24, 0, 26), "   Varnek Discora? 1.10   ");
  for (int x = 0; x < 26; ++x)
    EXPECT_EQ(s.Attr(x, 24), 0x3A) << "bar, column " << x + 1;
  EXPECT_EQ(s.UnexpectedSequences(), 0);
  EXPECT_EQ(s.UnexpectedControls(), 0);
}

TEST_F(ViewDiscTerminal, EscapeInTheTitleIsDrawnAsAnArrowAndDoesNothing) {
  // Were the bytes sent as they are, the terminal would clear itself and turn red.
  dir.Write("tavo.bbs", "\x1b[2J\x1b[31mRed\x1b\r\n");
  TmuxPane pane({kViewDisc}, Options());
  ASSERT_TRUE(pane.WaitForText("Varnek Discora"));
  const AnsiScreen s = pane.Screen();
  EXPECT_EQ(s.Row(10, 44, 13), "←[2J←[31mRed←");
  for (int x = 44; x < 57; ++x)
    EXPECT_EQ(s.Attr(x, 10), 0x1E) << "title, column " << x + 1;
  EXPECT_EQ(s.Row(3, 7, 3), "█▀▀");
  EXPECT_EQ(s.Row(24, 0, 26), "   Varnek Discora? 1.10   ");
  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0);
}

TEST_F(ViewDiscTerminal, MissingDiscFileEndsWithFileNotFound) {
  TmuxPane pane({kViewDisc}, Options());
  EXPECT_EQ(pane.WaitForExit(), 2);
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("Runtime error 2"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Varnek"), std::string::npos) << screen;
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST_F(ViewDiscTerminal, TheShellPromptComesBelowThePicture) {
  dir.Write("tavo.bbs", "Encarta 97\r\n");
  TmuxPane pane({kViewDisc}, Options());
  ASSERT_TRUE(pane.WaitForText("Varnek Discora"));
  pane.SendKeys({"Enter"});
  ASSERT_EQ(pane.WaitForExit(), 0);
  // The bar was on the last row: the picture moved up one row to make room below it.
  const AnsiScreen s = pane.Screen();
  EXPECT_EQ(s.Row(23, 0, 26), "   Varnek Discora? 1.10   ");
  EXPECT_EQ(pane.Query("#{cursor_x} #{cursor_y} #{cursor_flag}"), "0 24 1");
  EXPECT_EQ(s.Attr(0, 24), 0x07);
}

}  // namespace
