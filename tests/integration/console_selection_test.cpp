// Which terminal is the local console: the one on standard input and output, another one named
// by KORVEX_CONSOLE, or none at all.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ansi_screen.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::string kSetDisc = KORVEX_BIN_DIR "/setdisc";
const std::string kViewDisc = KORVEX_BIN_DIR "/viewdisc";

class ConsoleSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(TmuxPane::Available(), "tmux");
    dir.Write("tavo.bbs", "Encarta 97\r\n");
  }
  TmuxOptions Options(std::vector<std::pair<std::string, std::string>> env) const {
    TmuxOptions o;
    o.directory = dir.Path();
    o.env = std::move(env);
    return o;
  }
  ScratchDir dir;
};

bool BlankScreen(const AnsiScreen& s) {
  for (int y = 0; y < s.Rows(); ++y)
    for (int x = 0; x < s.Columns(); ++x)
      if (s.Glyph(x, y) != " " || s.Attr(x, y) != 0x07) return false;
  return true;
}

TEST_F(ConsoleSelection, AnotherTerminalByName) {
  // The first pane only holds a terminal open; the program draws there and reads its keys.
  TmuxPane console({"sleep", "600"}, Options({}));
  ASSERT_TRUE(console.Started());
  const std::string tty = console.Query("#{pane_tty}");
  ASSERT_FALSE(tty.empty());
  const std::string modeBefore = console.TerminalModeNow();

  TmuxPane pane({kViewDisc}, Options({{"KORVEX_CONSOLE", tty}}));
  ASSERT_TRUE(console.WaitForText("Varnek Discora"));
  EXPECT_NE(console.TerminalModeNow(), modeBefore);
  EXPECT_TRUE(BlankScreen(pane.Screen()));
  console.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_EQ(console.TerminalModeNow(), modeBefore);
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST_F(ConsoleSelection, TheNamedTerminalHangingUpEndsTheProgramAsAHangup) {
  // Without its console nothing can be seen or typed; the program must not take that for an
  // Enter and carry on.
  TmuxPane console({"sleep", "600"}, Options({}));
  const std::string tty = console.Query("#{pane_tty}");
  ASSERT_FALSE(tty.empty());
  TmuxPane pane({kSetDisc}, Options({{"KORVEX_CONSOLE", tty}}));
  ASSERT_TRUE(console.WaitForText("Discora Today: "));
  console.Tmux({"kill-server"});
  EXPECT_EQ(pane.WaitForExit(), 129);
  EXPECT_EQ(dir.Read("tavo.bbs"), "Encarta 97\r\n");
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST_F(ConsoleSelection, NoneDrawsNothingAndLeavesTheTerminalAlone) {
  TmuxPane pane({"sh", "-c", "printf 'Moby\\r' | " + kSetDisc},
                Options({{"KORVEX_CONSOLE", "none"}}));
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("tavo.bbs"), "Moby\r\n");
  EXPECT_TRUE(BlankScreen(pane.Screen()));
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST_F(ConsoleSelection, UnusableNameFallsBackToNoScreen) {
  TmuxPane pane({"sh", "-c", "printf 'Moby\\r' | " + kSetDisc + " 2>" + dir.File("errors")},
                Options({{"KORVEX_CONSOLE", dir.File("tavo.bbs")}}));
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("tavo.bbs"), "Moby\r\n");
  EXPECT_NE(dir.Read("errors").find("not a terminal"), std::string::npos);
  EXPECT_TRUE(BlankScreen(pane.Screen()));
}

TEST_F(ConsoleSelection, ATerminalWiredAsALineIsStillTheConsoleOfAToolThatOpensNoPort) {
  // KORVEX_COM1=stdio left in the sysop's shell: the tools open no port, so there is no caller,
  // and setdisc must not take the missing keyboard for an empty answer and wipe the title.
  TmuxPane view({kViewDisc}, Options({{"KORVEX_COM1", "stdio"}}));
  ASSERT_TRUE(view.WaitForText("Varnek Discora"));
  view.SendKeys({"Enter"});
  EXPECT_EQ(view.WaitForExit(), 0);
  EXPECT_TRUE(view.TerminalModeRestored());

  TmuxPane set({kSetDisc}, Options({{"KORVEX_COM1", "STDIO"}}));
  ASSERT_TRUE(set.WaitForText("Discora Today: "));
  set.Type("Moby");
  set.SendKeys({"Enter"});
  EXPECT_EQ(set.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("tavo.bbs"), "Moby\r\n");
  EXPECT_TRUE(set.TerminalModeRestored());
}

}  // namespace
