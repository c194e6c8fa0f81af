// showdisc drawing its local screen in a real terminal (a tmux pane) over a whole local call:
// the logon, the disc screen, status line ticks, the help line, a chat. Every change reaches the
// terminal only as the renderer's difference to the frame before, so a wrong byte anywhere
// would stay on the picture: at the end the pane must show the door's video memory (its
// snapshot) cell for cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::string kShowDisc = KORVEX_BIN_DIR "/showdisc";

TEST(LocalScreenInTmux, AfterAWholeCallThePaneIsTheDoorsVideoMemory) {
  if (!TmuxPane::Available()) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "tmux is needed here";
    GTEST_SKIP() << "tmux is not installed";
  }
  ScratchDir dir;
  dir.Write("tavo.bbs", "Encarta 97\r\n");
  dir.Write("tavo.cfg", "BBSTYPE LOCAL\r\nBBSNAME The Copper Kettle BBS\r\n");
  TmuxOptions options;
  options.directory = dir.Path();
  options.env = {{"KORVEX_SCREEN_DUMP", dir.File("screen.txt")}};
  TmuxPane pane({kShowDisc}, options);
  ASSERT_TRUE(pane.WaitForText("Local Logon"));
  pane.SendKeys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 1"));
  // Two ticks of the clock.
  const std::string first = pane.Screen().Row(24, 73, 7);
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Screen().Row(24, 73, 7) != first; }, 5000));
  const std::string second = pane.Screen().Row(24, 73, 7);
  ASSERT_TRUE(pane.WaitFor([&] { return pane.Screen().Row(24, 73, 7) != second; }, 5000));
  pane.SendKeys({"F1"});
  ASSERT_TRUE(pane.WaitForText("F1=Help Toggel"));
  pane.SendKeys({"F1"});
  ASSERT_TRUE(pane.WaitForText("DORAN MELKIS"));
  pane.SendKeys({"F2"});
  ASSERT_TRUE(pane.WaitForText("The SYSOP wants to chat with you."));
  pane.Type("Hello there, this line is long enough to wrap at the end of the row it is on");
  ASSERT_TRUE(pane.WaitForText("the row it is"));
  pane.SendKeys({"BSpace", "BSpace", "Enter"});
  pane.Type("Bye");
  ASSERT_TRUE(pane.WaitForText("Bye"));
  pane.SendKeys({"Escape"});  // ends the chat, and with it the wait and the door
  ASSERT_EQ(pane.WaitForExit(), 0);

  std::istringstream dump(dir.Read("screen.txt"));
  std::vector<std::string> glyphs(25), attrs(25);
  for (std::string& row : glyphs)
    std::getline(dump, row);
  for (std::string& row : attrs)
    std::getline(dump, row);
  ASSERT_EQ(attrs[24].size(), 160u);
  // Giving the terminal back puts the shell's prompt below the picture; with the status line on
  // the last row that scrolls the picture up one row.
  const AnsiScreen s = pane.Screen();
  int wrong = 0;
  for (int y = 1; y < 25; ++y) {
    EXPECT_EQ(s.Row(y - 1), glyphs[y]) << "row " << y + 1;
    for (int x = 0; x < 80; ++x) {
      const int want = std::stoi(attrs[y].substr(x * 2, 2), nullptr, 16);
      const int shown = s.Attr(x, y - 1);
      const bool same = s.Glyph(x, y - 1) == " " ? (shown & 0x70) == (want & 0x70) : shown == want;
      if (!same && ++wrong <= 5)
        ADD_FAILURE() << "colours at " << x + 1 << "," << y + 1 << ": " << std::hex << shown
                      << ", want " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(pane.TerminalModeRestored());
}

}  // namespace
