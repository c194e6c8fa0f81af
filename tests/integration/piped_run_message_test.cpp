// A tool, which has no caller, given its answer through a pipe from a sysop's terminal
// (`echo Encarta 97 | setdisc`), shows why it failed on that terminal: standard input that is
// not a terminal is no caller's line for it.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/param_name.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

struct PipedRun {
  const char* name;
  const char* script;  // run by sh in the node's directory, the programs on the path
  int titleMode;       // the mode of the old tavo.bbs; 0: there is none
  int status;
  const char* message;
};

void PrintTo(const PipedRun& r, std::ostream* os) {
  *os << r.name;
}

const PipedRun kRuns[] = {
    {"SetdiscReadOnlyTitle", "echo 'Encarta 97' | setdisc", 0444, 5,
     "Runtime error 5: cannot create tavo.bbs (access denied)"},
    {"SetdiscNoLine", "setdisc </dev/null", 0644, 100, "Runtime error 100: no title"},
    {"SetdiscWithAStdioWiringLeftInTheShell", "echo 'Encarta 97' | KORVEX_COM1=stdio setdisc", 0444,
     5, "Runtime error 5: cannot create tavo.bbs (access denied)"},
    {"ViewdiscNoTitle", "viewdisc </dev/null", 0, 2,
     "Runtime error 2: cannot open tavo.bbs (file not found)"},
};

class PipedRunMessage : public ::testing::TestWithParam<PipedRun> {};

TEST_P(PipedRunMessage, TheRuntimeErrorShowsOnTheSysopsTerminal) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  const PipedRun& run = GetParam();
  ScratchDir dir;
  dir.Write("tavo.cfg", "BBSNAME Test Board\r\nBBSTYPE LOCAL\r\n");
  if (run.titleMode != 0) {
    dir.Write("tavo.bbs", "Grolier 1995\r\n");
    dir.SetMode("tavo.bbs", static_cast<mode_t>(run.titleMode));
  }
  TmuxOptions options;
  options.directory = dir.Path();
  TmuxPane pane({"sh", "-c", std::string("PATH=" KORVEX_BIN_DIR ":$PATH; ") + run.script}, options);
  ASSERT_TRUE(pane.Started());
  EXPECT_EQ(pane.WaitForExit(), run.status);
  EXPECT_NE(pane.Capture().find(run.message), std::string::npos) << pane.Capture();
  if (run.titleMode != 0) {
    EXPECT_EQ(dir.Read("tavo.bbs"), "Grolier 1995\r\n");
  }
  EXPECT_TRUE(pane.TerminalModeRestored());
}

INSTANTIATE_TEST_SUITE_P(Runs, PipedRunMessage, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return ParamName(info.param.name); });

}  // namespace
