// The RIP probe of a real door: the quick probe against a RIP terminal, a plain one and a silent
// one, the full probe's bytes, and the caller's key right after a RIP terminal's answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/hex.h"
#include "tests/support/log_entries.h"
#include "tests/support/required_tool.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::string E = "\x1B";
const std::string kScreenEnd = E + "[21;33f";
const std::string kStatusAnswer = E + "[0n";
const std::string kRipAnswer = "RIPSCRIP015400";
// What follows the probe's line end for an ANSI caller, and not for a RIP one: start-up's
// background colour.
const std::string kAnsiStart = "\r\n" + E + "[44m";

// A DOOR.SYS caller on an ANSI line, the log in the node, and tavo.cfg of these lines.
void PrepareNode(DoorRun& run, const std::vector<std::string>& config) {
  run.node.Write("tavo.bbs", "Encarta 97\r\n");
  run.node.Write("DOOR.SYS", DoorSysText(2, "John Smith", 60, "GR"));
  run.node.Write("tavo.cfg", ConfigText(config));
  run.env.push_back("KORVEX_LOG=" + run.node.File("door.log"));
}

bool Logged(const ScratchDir& node, const std::string& text) {
  const std::vector<std::string> lines = LogTexts(node.Read("door.log"));
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The bytes the door took from the caller, in order, as the keys trace logs them
// ("keys caller 1B", "keys caller 5B '['").
std::string CallerBytes(const std::string& log) {
  std::string bytes;
  const std::string mark = "keys caller ";
  for (const std::string& line : LogTexts(log))
    if (line.starts_with(mark))
      bytes += static_cast<char>(std::stoi(line.substr(mark.size(), 2), nullptr, 16));
  return bytes;
}

// What each kind of terminal answers to the quick probe; the status answer is never a key.
TEST(RipProbeRuns, TheQuickProbeTellsTheTerminalsApart) {
  struct Case {
    const char* terminal;
    std::string answer;
    bool rip;
  };
  const Case cases[] = {
      {"RIP", kRipAnswer + kStatusAnswer, true},
      {"plain ANSI", kStatusAnswer, false},
      {"silent", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    DoorRun run;
    PrepareNode(run, {"BBSTYPE DOORSYS", "RIPPROBE QUICK"});
    run.Start();
    ASSERT_TRUE(run.WaitForCaller(E + "[!")) << Hex(run.Received());
    if (!c.answer.empty()) run.CallerTypes(c.answer);
    ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << Hex(run.Received());
    EXPECT_NE(run.Received().find(E + "[0;30m\r\n" + E + "[!" + E + "[5n\r\n"), std::string::npos)
        << Hex(run.Received());
    EXPECT_EQ(run.Received().find(E + "[5n" + kAnsiStart) == std::string::npos, c.rip);
    EXPECT_EQ(run.WaitForExit(300), -1) << "the terminal's answer ended the door";
    run.CallerTypes("k");
    EXPECT_EQ(run.WaitForExit(), 0);
    EXPECT_TRUE(Logged(run.node, c.rip ? "rip detected" : "rip not detected"));
  }
}

// A silent terminal's status answer that comes once the screen is there is no key either.
TEST(RipProbeRuns, ALateStatusAnswerIsNoKey) {
  DoorRun run;
  PrepareNode(run, {"BBSTYPE DOORSYS", "RIPPROBE QUICK"});
  run.Start();
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd));
  run.CallerTypes(kStatusAnswer);
  EXPECT_EQ(run.WaitForExit(500), -1) << "the late answer ended the door";
  run.CallerTypes("k");
  EXPECT_EQ(run.WaitForExit(), 0);
}

// KORVEX_RIPPROBE for one run; without it and without RIPPROBE the probe is the full one, with
// its bytes of old: the query alone, then the line end.
TEST(RipProbeRuns, TheFullProbeIsTheDefaultAndTheEnvironmentChoosesForOneRun) {
  struct Case {
    const char* variable;
    const char* line;
    bool quick;
  };
  const Case cases[] = {
      {nullptr, "BBSNAME The Copper Kettle BBS", false},
      {"KORVEX_RIPPROBE=QUICK", "BBSNAME The Copper Kettle BBS", true},
      {"KORVEX_RIPPROBE=full", "RIPPROBE QUICK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DoorRun run;
    PrepareNode(run, {"BBSTYPE DOORSYS", c.line});
    if (c.variable != nullptr) run.env.push_back(c.variable);
    run.Start();
    run.AnswerRipWith(kRipAnswer);
    ASSERT_TRUE(run.WaitForCaller(kScreenEnd));
    const std::string probe = E + "[0;30m\r\n" + E + (c.quick ? "[!" + E + "[5n\r\n" : "[!\r\n");
    EXPECT_EQ(Hex(run.Received().substr(0, probe.size())), Hex(probe));
    run.CallerTypes("k");
    EXPECT_EQ(run.WaitForExit(), 0);
  }
}

// The caller presses a key the moment the screen is there, after a RIP terminal's answer of
// 14 characters with no line end: the key ends the door.
TEST(RipProbeRuns, AKeyRightAfterARipAnswerEndsTheDoor) {
  struct Case {
    const char* probe;
    std::string answer;
    std::string key;
  };
  const Case cases[] = {
      {"FULL", kRipAnswer, "x"},
      {"FULL", kRipAnswer, "\r"},
      {"QUICK", kRipAnswer + kStatusAnswer, "x"},
      {"QUICK", kRipAnswer, "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.probe) + " " + Hex(c.answer + c.key));
    DoorRun run;
    PrepareNode(run, {"BBSTYPE DOORSYS", std::string("RIPPROBE ") + c.probe});
    run.Start();
    run.AnswerRipWith(c.answer);
    ASSERT_TRUE(run.WaitForCaller(kScreenEnd));
    run.CallerTypes(c.key);
    EXPECT_EQ(run.WaitForExit(), 0) << "the key was taken as the rest of the answer";
    EXPECT_TRUE(Logged(run.node, "rip detected"));
    const std::string log = run.node.Read("door.log");
    EXPECT_NE(log.find("end reason=key from=caller"), std::string::npos) << log;
  }
}

// The example configuration: the quick probe and the automatic character set together. The
// terminal answers the cursor probe first, then the status request.
TEST(RipProbeRuns, TheQuickProbeBesideTheAutomaticCharacterSet) {
  DoorRun run;
  PrepareNode(run, {"BBSTYPE DOORSYS", "RIPPROBE QUICK", "CHARSET AUTO"});
  run.Start();
  ASSERT_TRUE(run.WaitForCaller(E + "[5n"));
  run.CallerTypes(E + "[1;2R" + kStatusAnswer);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << Hex(run.Received());
  EXPECT_EQ(run.WaitForExit(300), -1) << "an answer ended the door";
  run.CallerTypes("k");
  EXPECT_EQ(run.WaitForExit(), 0);
  EXPECT_TRUE(Logged(run.node, "rip not detected"));
  EXPECT_TRUE(Logged(run.node, "charset utf8 (auto: cursor column 2)"));
}

// A real terminal: Debian's telnet in a tmux pane dials the door's listener, with the example's
// quick probe and automatic character set. The pane answers the status request, so the probe
// ends there (the trace shows the answer arrive), and that answer is no key: the door waits
// until the caller types one.
TEST(RipProbeRuns, ARealTerminalAnswersTheQuickProbe) {
  constexpr const char* kTelnet = "/usr/bin/telnet";
  REQUIRE_TOOL(access(kTelnet, X_OK) == 0, "telnet");
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  ScratchDir node;
  node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME The Copper Kettle BBS",
                                     "RIPPROBE QUICK", "CHARSET AUTO"}));
  node.Write("tavo.bbs", "Encarta 97\r\n");
  node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  const int port = FreeLoopbackPort();
  ChildOptions o;
  o.program = "showdisc";
  o.cwd = node.Path();
  o.env = {"KORVEX_COM1=tcp:127.0.0.1:" + std::to_string(port),
           "KORVEX_CONSOLE=none",
           "KORVEX_MACHINE=",
           "KORVEX_LOG=" + node.File("door.log"),
           "KORVEX_TRACE=keys",
           "KORVEX_WATCH_DIR=" + node.File("watch")};
  o.stderrPath = node.File("stderr.txt");
  ChildProcess door(o);
  for (int i = 0; i < 500 && !ListeningOnLoopback(port) && !door.Wait(0); ++i)
    usleep(10000);
  ASSERT_TRUE(ListeningOnLoopback(port)) << "the door does not listen";
  TmuxPane pane({kTelnet, "127.0.0.1", std::to_string(port)});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitForText("Press [ENTER] To Return To The Copper Kettle BBS", 20000))
      << pane.Capture();
  EXPECT_FALSE(door.Wait(300)) << "the terminal's answer ended the door";
  const std::string log = node.Read("door.log");
  EXPECT_NE(CallerBytes(log).find(kStatusAnswer), std::string::npos) << log;
  EXPECT_TRUE(Logged(node, "rip not detected")) << log;
  pane.Type("q");
  ASSERT_TRUE(door.Wait(20000)) << "the key did not reach the door";
  EXPECT_EQ(door.ExitCode(), 0);
  EXPECT_NE(node.Read("door.log").find("end reason=key from=caller"), std::string::npos);
}

}  // namespace
