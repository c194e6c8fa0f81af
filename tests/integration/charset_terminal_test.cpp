// The caller's character-set filter in front of a real UTF-8 terminal (a tmux pane running
// cat): the door's CP437 screen, sent through the filter, must look there exactly as a BBS
// terminal program shows the CP437 bytes themselves, cell by cell, colours and cursor too.
#include <gtest/gtest.h>

#include "pc/charset.h"
#include "pc/cp437.h"
#include "tests/integration/door_run.h"
#include "tests/support/ansi_screen.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

// What the door sends a caller, CP437, up to its wait for a key.
std::string DoorScreen() {
  DoorRun door;
  door.node.Write("tavo.bbs", "Encarta 97\r\n");
  door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME The Copper Kettle BBS"}));
  door.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  door.Start();
  door.AnswerRipWith("xxxxxxxxxxxxxx");
  if (!door.WaitForCaller("\x1B[21;33f")) return "";
  const std::string received = door.Received();
  door.CallerTypes("x");
  door.WaitForExit();
  return received;
}

// The terminal in a tmux pane after it was sent these bytes.
AnsiScreen PaneAfter(const std::string& bytes, int& cursorColumn, int& cursorRow) {
  ScratchDir dir;
  dir.Write("caller.bin", bytes);
  TmuxOptions options;
  options.directory = dir.Path();
  TmuxPane pane({"sh", "-c", "cat caller.bin; sleep 30"}, options);
  EXPECT_TRUE(pane.WaitForText("Varnek Discora? 1.10"));
  const std::string cursor = pane.Query("#{cursor_x},#{cursor_y}");
  if (sscanf(cursor.c_str(), "%d,%d", &cursorColumn, &cursorRow) != 2) cursorColumn = -1;
  return pane.Screen();
}

// The cells of rows 1-24 where the two screens differ, at most a few of them.
std::string Differences(const AnsiScreen& want, const AnsiScreen& got) {
  std::string out;
  int count = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (want.Glyph(x, y) == got.Glyph(x, y) && want.Attr(x, y) == got.Attr(x, y)) continue;
      if (++count <= 5) {
        char attrs[32];
        snprintf(attrs, sizeof attrs, " %02X/%02X", want.Attr(x, y), got.Attr(x, y));
        out += "row " + std::to_string(y + 1) + " column " + std::to_string(x + 1) + ": '" +
               want.Glyph(x, y) + "' / '" + got.Glyph(x, y) + "'" + attrs + "\n";
      }
    }
  }
  if (count > 5) out += std::to_string(count - 5) + " more\n";
  return out;
}

TEST(CharsetTerminal, Utf8CallerSeesWhatABbsTerminalShows) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  const std::string cp437 = DoorScreen();
  ASSERT_NE(cp437.find("\x1B[2J"), std::string::npos) << cp437;

  AnsiScreen bbs = AnsiScreen::AnsiBbs();
  bbs.Feed(cp437);
  ASSERT_EQ(bbs.Row(8, 38, 21), "The Copper Kettle BBS") << "the model draws the real screen";

  pc::CharsetFilter filter(pc::Charset::kUtf8);
  std::string sent;
  filter.Encode(cp437, sent);
  int column = -1, row = -1;
  const AnsiScreen shown = PaneAfter(sent, column, row);
  EXPECT_EQ(Differences(bbs, shown), "");
  EXPECT_EQ(column, bbs.CursorColumn());
  EXPECT_EQ(row, bbs.CursorRow());

  // The same characters without the cursor home after each clear: the terminal draws the
  // screen lower down, which is what callers saw, and what the comparison above would catch.
  const AnsiScreen unhomed = PaneAfter(pc::Cp437TextToUtf8(cp437), column, row);
  EXPECT_NE(Differences(bbs, unhomed), "");
}

}  // namespace
