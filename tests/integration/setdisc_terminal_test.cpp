// setdisc in a real 80 x 25 terminal, driven through tmux as a sysop would use it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ansi_screen.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

// Checks what setdisc draws, what it stores in tavo.bbs and which exit code it ends with. The
// fixture puts a known old title into a scratch directory. The tests then run the program there,
// wait for its prompt where they type, send keys, and read the file back after the exit. The old
// title differs from the new ones expected, so a file left untouched cannot pass for a stored
// answer. Two tests feed the title through a pipe instead, one of them with no pane at all.
const std::string kSetDisc = KORVEX_BIN_DIR "/setdisc";
const std::string kOldTitle = "Grolier 1995\r\n";

class SetDiscTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(TmuxPane::Available(), "tmux");
    dir.Write("tavo.bbs", kOldTitle);
  }
  // The pane must start in the scratch directory, because setdisc is given no path and the tests
  // look for its result in tavo.bbs there.
  TmuxOptions InDir() const {
    TmuxOptions o;
    o.directory = dir.Path();
    return o;
  }
  ScratchDir dir;
};

TEST_F(SetDiscTerminal, DrawsTheBoxThePromptAndTheInputInTheirColours) {
  TmuxPane pane({kSetDisc}, InDir());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitForText("Discora Today: "));
  pane.Type("Encarta 97");
  // Wait for the echo before taking the screen: the snapshot does not change afterwards, so it
  // must already hold the whole answer.
  ASSERT_TRUE(pane.WaitForText("Encarta 97"));
  const AnsiScreen s = pane.Screen();

  // Rows 2-4 from column 4: the double box, light green on blue.
  const std::string edge = [] {
    std::string e;
    for (int i = 0; i < 71; ++i)
      e += "═";
    return e;
  }();
  // Row takes the row first and Attr the column first, both from 0. The 73 cells are two corners
  // and 71 edge pieces, columns 3 to 75.
  EXPECT_EQ(s.Row(1, 3, 73), "╔" + edge + "╗");
  EXPECT_EQ(s.Row(2, 3, 1), "║");
  EXPECT_EQ(s.Row(2, 75, 1), "║");
  EXPECT_EQ(s.Row(3, 3, 73), "╚" + edge + "╝");
  // In an attribute the high digit is the background and the low one the foreground: 0x1A is light
  // green (A) on blue (1).
  for (int x = 3; x <= 75; ++x) {
    EXPECT_EQ(s.Attr(x, 1), 0x1A) << "top edge, column " << x + 1;
    EXPECT_EQ(s.Attr(x, 3), 0x1A) << "bottom edge, column " << x + 1;
  }
  EXPECT_EQ(s.Attr(3, 2), 0x1A);
  EXPECT_EQ(s.Attr(75, 2), 0x1A);
  // The prompt in yellow from column 7 of row 3, the answer in green from column 32.
  EXPECT_EQ(s.Row(2, 6, 15), "Discora Today: ");
  for (int x = 6; x < 20; ++x)
    EXPECT_EQ(s.Attr(x, 2), 0x1E) << "prompt, column " << x + 1;
  // A blank shows no foreground, so the mask 0x70 compares the background alone.
  EXPECT_EQ(s.Attr(20, 2) & 0x70, 0x10) << "the prompt's blank on blue";
  EXPECT_EQ(s.Row(2, 31, 10), "Encarta 97");
  for (int x = 31; x < 41; ++x)
    EXPECT_EQ(s.Attr(x, 2), 0x12) << "answer, column " << x + 1;
  EXPECT_EQ(s.Row(2, 21, 10), std::string(10, ' '));
  // The rest of the screen is blank on blue.
  EXPECT_EQ(s.Row(0), std::string(80, ' '));
  EXPECT_EQ(s.Attr(0, 0) & 0x70, 0x10);
  EXPECT_EQ(s.Attr(79, 24) & 0x70, 0x10);
  // The terminal's cursor follows the typing.
  EXPECT_EQ(pane.Query("#{cursor_x},#{cursor_y},#{cursor_flag}"), "41,2,1");
  EXPECT_EQ(s.UnexpectedSequences(), 0);
  // Raw mode while the prompt waits.
  EXPECT_NE(pane.TerminalModeNow(), "");
  EXPECT_NE(pane.TerminalModeNow(), pane.TerminalModeBefore());

  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("tavo.bbs"), "Encarta 97\r\n");
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST_F(SetDiscTerminal, StoresTheAnswerAsTheTableSays) {
  const std::string seventy =
      "The Software Toolworks Multimedia Encyclopedia, 1994 edition, disc 2!!";
  ASSERT_EQ(seventy.size(), 70u);
  // Only an empty line, a single 0 or a single blank means no disc, and -NONE- is stored without a
  // line end. Longer answers keep their blanks, and the 70 characters are cut to the first 60.
  struct Case {
    std::string typed;
    std::string file;
  } cases[] = {
      {"Encarta 97", "Encarta 97\r\n"},
      {"", "-NONE-"},
      {"0", "-NONE-"},
      {" ", "-NONE-"},
      {seventy, seventy.substr(0, 60) + "\r\n"},
      {"00", "00\r\n"},
      {"  ", "  \r\n"},
      {" 0", " 0\r\n"},
      {"  Moby  ", "  Moby  \r\n"},
  };
  for (const Case& c : cases) {
    // The previous case has replaced the title, so each one starts from the old title again.
    dir.Write("tavo.bbs", kOldTitle);
    TmuxPane pane({kSetDisc}, InDir());
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitForText("Discora Today: "));
    pane.Type(c.typed);
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0) << "typed '" << c.typed << "'";
    EXPECT_EQ(dir.Read("tavo.bbs"), c.file) << "typed '" << c.typed << "'";
  }
}

TEST_F(SetDiscTerminal, BackspaceTakesBackTheLastCharacter) {
  TmuxPane pane({kSetDisc}, InDir());
  ASSERT_TRUE(pane.WaitForText("Discora Today: "));
  pane.Type("Encarta 98");
  pane.SendKeys({"BSpace"});
  pane.Type("7");
  // The line reads "Encarta 97" by now; two C-h leave "Encarta ", and the 97 typed next completes
  // it again. Both erasing keys are thus covered.
  pane.SendKeys({"C-h", "C-h"});
  pane.Type("97");
  ASSERT_TRUE(pane.WaitForText("Encarta 97"));
  pane.SendKeys({"Enter"});
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_EQ(dir.Read("tavo.bbs"), "Encarta 97\r\n");
}

TEST_F(SetDiscTerminal, TakesTheTitleFromAPipe) {
  // Standard output is the terminal, standard input is not: the keys come from the pipe.
  struct Case {
    const char* input;
    const char* file;
    int code;
  } cases[] = {
      {"Encarta 97\\r", "Encarta 97\r\n", 0},
      {"Encarta 97\\n", "Encarta 97\r\n", 0},
      {"Encarta 97\\r\\n", "Encarta 97\r\n", 0},
      {"Encarta 97", "Encarta 97\r\n", 0},  // the end of the input ends the line
      {"\\r", "-NONE-", 0},                 // Enter alone: no disc
      {"", "Grolier 1995\r\n", 100},        // no line at all: the old title stays
  };
  for (const Case& c : cases) {
    dir.Write("tavo.bbs", kOldTitle);
    // The input becomes printf's format, so the doubled backslashes reach the shell as \r and \n,
    // and a quote or percent sign in a new case would need escaping. The pipeline's exit status is
    // that of its last command, setdisc.
    TmuxPane pane({"sh", "-c", std::string("printf '") + c.input + "' | " + kSetDisc}, InDir());
    EXPECT_EQ(pane.WaitForExit(), c.code) << c.input;
    EXPECT_EQ(dir.Read("tavo.bbs"), c.file) << c.input;
    EXPECT_TRUE(pane.TerminalModeRestored());
  }
}

TEST_F(SetDiscTerminal, TakesTheTitleFromAPipeWithoutAnyTerminal) {
  const std::string cmd = "cd " + dir.Path() + " && printf 'Encarta 97\\r' | " + kSetDisc +
                          " > /dev/null 2>&1 < /dev/stdin";
  const int status = std::system(cmd.c_str());
  // system() returns a wait status, not an exit code, so it has to be unpacked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("tavo.bbs"), "Encarta 97\r\n");
}

TEST_F(SetDiscTerminal, ReadOnlyFileEndsWithAccessDeniedAndIsLeftAlone) {
  dir.SetMode("tavo.bbs", 0444);
  TmuxPane pane({kSetDisc}, InDir());
  // No key is sent: the run must end by itself, before any answer is given.
  EXPECT_EQ(pane.WaitForExit(), 5);
  EXPECT_EQ(dir.Read("tavo.bbs"), kOldTitle);
  // The title must be the only name left, so a temporary file left behind fails the test.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
  EXPECT_NE(pane.Capture().find("Runtime error 5"), std::string::npos) << pane.Capture();
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST_F(SetDiscTerminal, CtrlCAtThePromptLeavesTheOldFile) {
  TmuxPane pane({kSetDisc}, InDir());
  ASSERT_TRUE(pane.WaitForText("Discora Today: "));
  pane.Type("Half a ti");
  pane.SendKeys({"C-c"});
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(pane.WaitForExit(), 130);
  EXPECT_EQ(dir.Read("tavo.bbs"), kOldTitle);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tavo.bbs"});
  EXPECT_TRUE(pane.TerminalModeRestored());
  EXPECT_EQ(pane.Query("#{cursor_flag}"), "1");
}

}  // namespace
