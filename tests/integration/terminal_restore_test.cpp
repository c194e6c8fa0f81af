// However a program ends, the sysop's terminal is given back as it was found: the same stty
// settings, the cursor shown, the colours reset, and typing echoed again.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "tests/support/ansi_screen.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::string kSetDisc = KORVEX_BIN_DIR "/setdisc";
const std::string kViewDisc = KORVEX_BIN_DIR "/viewdisc";

struct End {
  const char* name;
  const std::string& program;
  bool discFile;        // tavo.bbs exists
  const char* waitFor;  // text on the screen once the program waits; empty for none
  std::function<void(TmuxPane&)> end;
  int status;
};

TEST(TerminalRestore, EveryEndGivesTheTerminalBack) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  const End ends[] = {
      {"normal end", kViewDisc, true, "Varnek", [](TmuxPane& p) { p.SendKeys({"Enter"}); }, 0},
      {"run-time error", kViewDisc, false, "", [](TmuxPane&) {}, 2},
      {"Ctrl-C", kSetDisc, true, "Discora Today", [](TmuxPane& p) { p.SendKeys({"C-c"}); }, 130},
      {"SIGINT", kSetDisc, true, "Discora Today", [](TmuxPane& p) { p.Signal(SIGINT); }, 130},
      {"SIGTERM", kSetDisc, true, "Discora Today", [](TmuxPane& p) { p.Signal(SIGTERM); }, 143},
      {"SIGHUP", kViewDisc, true, "Varnek", [](TmuxPane& p) { p.Signal(SIGHUP); }, 129},
  };
  for (const End& e : ends) {
    ScratchDir dir;
    if (e.discFile) dir.Write("tavo.bbs", "Encarta 97\r\n");
    TmuxOptions options;
    options.directory = dir.Path();
    TmuxPane pane({e.program}, options);
    ASSERT_TRUE(pane.Started()) << e.name;
    if (*e.waitFor) {
      ASSERT_TRUE(pane.WaitForText(e.waitFor)) << e.name;
      // The check below means something only if the mode was changed in between.
      EXPECT_NE(pane.TerminalModeNow(), pane.TerminalModeBefore()) << e.name;
      EXPECT_EQ(pane.Query("#{cursor_flag}"), "1") << e.name;
    }
    e.end(pane);
    EXPECT_EQ(pane.WaitForExit(), e.status) << e.name;
    EXPECT_TRUE(pane.TerminalModeRestored()) << e.name;
    EXPECT_EQ(pane.Query("#{cursor_flag} #{alternate_on}"), "1 0") << e.name;

    // The line discipline echoes again, in the terminal's own colours, below the picture.
    pane.Type("echo");
    ASSERT_TRUE(pane.WaitForText("echo")) << e.name;
    const AnsiScreen s = pane.Screen();
    const int row = std::stoi(pane.Query("#{cursor_y}"));
    const int column = std::stoi(pane.Query("#{cursor_x}")) - 4;
    ASSERT_GE(column, 0) << e.name;
    EXPECT_EQ(s.Row(row, column, 4), "echo") << e.name;
    for (int x = column; x < column + 4; ++x)
      EXPECT_EQ(s.Attr(x, row), 0x07) << e.name;
  }
}

}  // namespace
