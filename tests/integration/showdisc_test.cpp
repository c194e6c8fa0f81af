// showdisc run as a BBS runs it: a node directory, a drop file, the caller on a socketpair, and
// checks of what the caller received, the local screen at the end and the exit code.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/integration/door_run.h"

namespace {

const std::string E = "\x1B";
// A terminal that answers the RIP query at once with something that is not RIP: the probe ends
// as soon as 14 characters have come.
const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = E + "[21;33f";

// A node for a DOOR.SYS caller with this tavo.cfg, up to the door waiting at its screen.
void StartNodeToScreen(DoorRun& run, const std::vector<std::string>& config,
                       const std::string& ripAnswer = kNotRip) {
  run.node.Write("tavo.bbs", "Encarta 97\r\n");
  run.node.Write("DOOR.SYS", DoorSysText(2, "John Smith", 60, "GR"));
  run.node.Write("tavo.cfg", ConfigText(config));
  run.Start();
  run.AnswerRipWith(ripAnswer);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << run.Received();
}

class Showdisc : public ::testing::Test {
 protected:
  void SetUp() override {
    door.node.Write("tavo.bbs", "Encarta 97\r\n");
    door.node.Write("DOOR.SYS", DoorSysText(2, "John Smith", 60, "GR"));
  }
  void Config(const std::vector<std::string>& lines) {
    door.node.Write("tavo.cfg", ConfigText(lines));
  }
  // Starts the door and lets it reach its wait for a key.
  void StartToScreen(const std::string& ripAnswer = kNotRip) {
    door.Start();
    door.AnswerRipWith(ripAnswer);
    ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received();
  }
  std::string Row(int row) { return door.ScreenRows().at(row - 1); }
  DoorRun door;
};

TEST_F(Showdisc, TheRoadOfOneCallThroughTheInternalDriver) {
  Config({"BBSTYPE DOORSYS", "BBSNAME The Copper Kettle BBS"});
  StartToScreen();
  const std::string& got = door.Received();
  // Black on black and the RIP query; the probe's line end; the ANSI caller's start-up colours;
  // the environment report's colours; then the door's yellow on blue and its two clears, each
  // with the cursor home the line adds.
  const std::string start = E + "[0;30m\r\n" + E + "[!\r\n" + E + "[44m" + E + "[32;40m" + E +
                            "[1;33m" + E + "[44m" + E + "[2J" + E + "[H" + E + "[2J" + E + "[H";
  EXPECT_EQ(got.substr(0, start.size()), start);
  EXPECT_NE(got.find(E + "[9;39f" + E + "[33mThe Copper Kettle BBS"), std::string::npos);
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(Row(21).substr(20, 48), "Press [ENTER] To Return To The Copper Kettle BBS");
  EXPECT_EQ(Row(25).substr(0, 10), "JOHN SMITH");
  EXPECT_NE(Row(25).find("Another Korvex 7.0 Door Game - Node 1"), std::string::npos);
}

TEST_F(Showdisc, TheSameCallThroughTheFossilDriver) {
  for (const char* fossil : {"FOSSIL", "XFOSSIL"}) {
    SCOPED_TRACE(fossil);
    DoorRun run;
    StartNodeToScreen(run, {"BBSTYPE DOORSYS", fossil});
    const std::string probe = E + "[0;30m\r\n" + E + "[!";
    EXPECT_EQ(run.Received().substr(0, probe.size()), probe);
    run.CallerTypes("\r");
    EXPECT_EQ(run.WaitForExit(), 0);
    // The screen, then only the colours reset at the end.
    const std::string end = kScreenEnd + E + "[0m";
    EXPECT_EQ(run.Received().substr(run.Received().size() - end.size()), end);
  }
}

TEST_F(Showdisc, ARipTerminalIsDetectedAndItsAnswerIsNoKey) {
  Config({"BBSTYPE DOORSYS"});
  StartToScreen("RIPSCRIP015400");
  // RIP callers get no ANSI start-up colours: the background change of start-up is missing.
  EXPECT_EQ(door.Received().find(E + "[!\r\n" + E + "[44m"), std::string::npos);
  EXPECT_EQ(door.WaitForExit(300), -1) << "the answer did not end the wait";
  door.CallerTypes("k");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST_F(Showdisc, OnlyAnUpperCaseRipAtTheStartCounts) {
  for (const char* answer : {"ripscrip015400", "xRIPSCRIP01540"}) {
    SCOPED_TRACE(answer);
    DoorRun run;
    StartNodeToScreen(run, {"BBSTYPE DOORSYS"}, answer);
    EXPECT_NE(run.Received().find(E + "[!\r\n" + E + "[44m"), std::string::npos);
    run.CallerTypes("k");
    EXPECT_EQ(run.WaitForExit(), 0);
  }
}

TEST_F(Showdisc, AFossilWithNothingBehindItIsReportedAndTheDoorEndsAtItsFirstOutput) {
  Config({"BBSTYPE DOORSYS", "FOSSIL"});
  door.withCaller = false;
  door.Start();
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(Row(1).substr(0, 19), "Opening \"DOOR.SYS\".");
  EXPECT_EQ(Row(2), std::string(80, ' '));
  EXPECT_EQ(Row(3).substr(0, 66),
            "Fossil was not initialized properly! You should change to INTERNAL");
  EXPECT_EQ(Row(4).substr(0, 24), "communications routines.");
  EXPECT_EQ(Row(6).substr(0, 34), "Carrier Dropped, returning to BBS.");
}

TEST_F(Showdisc, TheSysopsKeysWorkFromTheLocalKeyboard) {
  Config({"BBSTYPE DOORSYS"});
  StartToScreen();
  door.SysopTypes(E + "[21~");  // F10
  EXPECT_EQ(door.WaitForExit(), 0);
  // From light green on cyan (the product bar) to white on black: bold stays on.
  EXPECT_NE(door.Received().find("\r\n\r\n" + E +
                                 "[37;40mThe SYSOP has terminated the game "
                                 "and is returning you to the BBS!"),
            std::string::npos);
}

TEST_F(Showdisc, TheChatEndsTheDoorWhenEitherSideLeavesIt) {
  Config({"BBSTYPE DOORSYS"});
  StartToScreen();
  door.SysopTypes(E + "OQ");  // F2
  ASSERT_TRUE(door.WaitForCaller("The SYSOP wants to chat with you."));
  door.SysopTypes("hi");
  ASSERT_TRUE(door.WaitForCaller("hi"));
  door.CallerTypes("yo\x1B");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_NE(door.Received().find("yo\x1B"), std::string::npos);
}

TEST_F(Showdisc, ACallerOutOfTimeIsSentBackAtOnce) {
  Config({"BBSTYPE DOORSYS"});
  door.node.Write("DOOR.SYS", DoorSysText(2, "John Smith", 0, "GR"));
  StartToScreen();
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(door.Received().substr(door.Received().size() - 6), "\r\n" + E + "[0m");
}

TEST_F(Showdisc, ErrorStopsAndTheirExitCodes) {
  {
    SCOPED_TRACE("no configuration");
    DoorRun run;
    run.Start();
    EXPECT_EQ(run.WaitForExit(), 0);
    EXPECT_EQ(run.ScreenRows().at(0).substr(0, 48),
              "ERROR: Configuration file, tavo.cfg, is missing!")
        << "the beeps sound, they are not drawn";
  }
  {
    SCOPED_TRACE("no drop file");
    DoorRun run;
    run.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS"}));
    run.Start();
    EXPECT_EQ(run.WaitForExit(), 0);
  }
  {
    SCOPED_TRACE("no tavo.bbs");
    DoorRun run;
    run.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS"}));
    run.node.Write("DOOR.SYS", DoorSysText(1, "A B", 60, "GR"));
    run.Start();
    run.AnswerRipWith(kNotRip);
    EXPECT_EQ(run.WaitForExit(), 2);
    EXPECT_NE(run.Stderr().find("Runtime error 2"), std::string::npos);
    EXPECT_EQ(run.Received().find(E + "[2J"), std::string::npos) << "nothing of the screen drawn";
  }
}

TEST_F(Showdisc, SignalsFromTheBbsEndTheDoorInOrder) {
  Config({"BBSTYPE DOORSYS"});
  StartToScreen();
  door.Signal(SIGTERM);
  EXPECT_EQ(door.WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(Row(25).substr(0, 10), "JOHN SMITH") << "the snapshot was written";

  DoorRun hup;
  StartNodeToScreen(hup, {"BBSTYPE DOORSYS"});
  hup.Signal(SIGHUP);
  EXPECT_EQ(hup.WaitForExit(), 0) << "a hang-up is a lost carrier";
}

TEST_F(Showdisc, ALocalRunOpensNoLineAndAsksForTheName) {
  Config({"BBSTYPE LOCAL"});
  door.withCaller = false;
  door.Start();
  door.SysopTypes("john smith\r");
  // The door waits for its key; give it one once the logon has taken the name.
  door.SysopTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(Row(25).substr(0, 10), "JOHN SMITH");
}

}  // namespace
