#include "kit/core/startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/console/console.h"
#include "kit/console/video_probe.h"
#include "kit/core/multitasker.h"
#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/machine/machine.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

using namespace korvex;

namespace {

class StartKitTest : public KitTest {
 protected:
  void Arguments(std::vector<std::string> args) {
    args_ = {"showdisc"};
    args_.insert(args_.end(), args.begin(), args.end());
    argv_.clear();
    for (std::string& a : args_)
      argv_.push_back(a.data());
    pc::SetProgramArguments(static_cast<int>(argv_.size()), argv_.data());
  }
  void SetUp() override {
    KitTest::SetUp();
    Arguments({});
  }
  // A local run: the logon takes the name typed.
  void StartLocally(const std::string& config, const std::string& name = "\r") {
    dir.Write("tavo.cfg", config);
    TypeLocal(name);
    StartKit("tavo.cfg");
  }
  bool ScreenHas(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (ScreenRow(r).find(text) != std::string::npos) return true;
    return false;
  }
  TempDir dir;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

TEST_F(StartKitTest, ALocalRunOpensNothingAndReportsTheEnvironment) {
  pc::Machine() = pc::MachineByName("");
  // The test stores the probe's result itself, before the start whose report depends on it.
  Door.Multitasker = ProbeEnvironment();
  StartLocally("BBSTYPE LOCAL\r\n");
  EXPECT_TRUE(Door.LocalMode);
  EXPECT_FALSE(Door.PortOpened);
  EXPECT_EQ(Door.Multitasker, 6);
  EXPECT_TRUE(ScreenHas("Dos 5.0+ Detected"));
  EXPECT_FALSE(ScreenHas("Checking for RIP"));
  EXPECT_EQ(Door.GraphicsMode, 3);
  EXPECT_EQ(console::WindowBottom(), 24);
  EXPECT_EQ(Door.UserFirstName.str(), "DORAN");
  EXPECT_EQ(pc::ExitProc, KitExit);
}

// The time of day is read at 12:34:56.73: elapsed time is measured on the monotonic clock from
// the start of that second, so the seconds shown turn over with the clock's.
TEST_F(StartKitTest, TimeAccountingStartsAtTheStartOfTheClocksSecond) {
  now = pc::TimeOfDay{12, 34, 56, 73};
  const uint64_t clockAtStart = clock.ms;
  StartLocally("BBSTYPE LOCAL\r\n");
  EXPECT_EQ(Door.StartHour, 12);
  EXPECT_EQ(Door.StartMinute, 34);
  EXPECT_EQ(Door.StartSecond, 56);
  // The 73 hundredths already gone from second 56 are 730 ms, so the start lies that far before
  // the clock's reading.
  EXPECT_EQ(Door.StartClockMs, clockAtStart - 730);
}

TEST_F(StartKitTest, EveryEnvironmentHasItsReport) {
  struct Case {
    const char* machine;
    bool networkSwitch;
    const char* report;
    uint8_t code;  // after start-up
  };
  // The /W switch matters just for plain DOS 5 or later, where it turns code 6 into 5; dos4 keeps
  // 0 and nt keeps 4.
  const Case cases[] = {
      {"dos4", false, "No Multiplexer Detected", 0},
      {"dos4", true, "No Multiplexer Detected", 0},
      {"desqview", false, "DESQview Detected", 1},
      {"windows", false, "Windows 3.xx Detected", 2},
      {"windows2", false, "No Multiplexer Detected", 0},
      {"os2", false, "OS/2 Detected", 3},
      {"nt", false, "Win/NT Detected", 4},
      {"nt", true, "Win/NT Detected", 4},
      {"dos622", false, "Dos 5.0+ Detected", 6},
      {"dos622", true, "Dos 5.0 with Network Detected", 5},
      {"", false, "Dos 5.0+ Detected", 6},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh fixture. SetUp also clears the arguments, so the switch has to
    // be set after it.
    SetUp();
    pc::Machine() = pc::MachineByName(c.machine);
    Door.Multitasker = ProbeEnvironment();
    Arguments(c.networkSwitch ? std::vector<std::string>{"/W"} : std::vector<std::string>{});
    StartLocally("BBSTYPE LOCAL\r\n");
    EXPECT_TRUE(ScreenHas(c.report)) << c.machine << (c.networkSwitch ? " /W" : "");
    EXPECT_EQ(Door.Multitasker, c.code) << c.machine << (c.networkSwitch ? " /W" : "");
  }
}

TEST_F(StartKitTest, RipIsForcedOnlyInALocalRun) {
  Arguments({"/R"});
  StartLocally("BBSTYPE LOCAL\r\n");
  // Without the switch a local run ends with 3 here.
  EXPECT_EQ(Door.GraphicsMode, 5);
  EXPECT_FALSE(ScreenHas("Checking for RIP"));
}

TEST_F(StartKitTest, NodeZeroBecomesOneAndLongNamesAreCutInUpperCase) {
  dir.Write("TRIBBS.SYS",
            "1\r\nabcdefghijklmnopqrstuvwxyzabcdefghi jones\r\n\r\n\r\n\r\nY\r\n30\r\n"
            "\r\n\r\n\r\n0\r\n0\r\n0\r\n0\r\n");
  StartLocally("BBSTYPE TRIBBS\r\n", "");
  EXPECT_EQ(Door.NodeNumber, 1);
  EXPECT_EQ(Door.UserFirstName.str(), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
  EXPECT_EQ(Door.UserLastName.str(), "JONES");
}

TEST_F(StartKitTest, AConfigurationErrorRunsKitExitWhichClosesNothingOpen) {
  static int after = 0;
  after = 0;
  // Put in place before StartKit, so that KitExit finds it as the procedure to hand over to.
  pc::ExitProc = [] { ++after; };
  dir.Write("tavo.cfg", "BBSTYPE XYZ\r\n");
  // Hidden first, so that a visible cursor afterwards shows that the exit put it back.
  CursorHide();
  EXPECT_EQ(ExitCodeOf([] { StartKit("tavo.cfg"); }), 0);
  EXPECT_EQ(after, 1) << "KitExit handed over to the exit procedure before it";
  EXPECT_TRUE(pc::CursorVisible(pc::Video().frame));
  EXPECT_FALSE(Door.PortOpened);
}

TEST_F(StartKitTest, KitExitPutsTheTextModeBack) {
  StartLocally("BBSTYPE LOCAL\r\n");
  // Leaves the start's mode on purpose, to give the exit something to undo.
  console::TextMode(7);
  EXPECT_EQ(ExitCodeOf([] { pc::Halt(0); }), 0);
  EXPECT_EQ(console::LastMode(), 3);
}

TEST_F(StartKitTest, XfossilDrainsAtExitButLeavesTheFossilAsItWas) {
  dir.Write("DOOR.SYS",
            "COM1:\r\n\r\n\r\n\r\n38400\r\n\r\n\r\n\r\n\r\nA B\r\n\r\n\r\n\r\n\r\n"
            "10\r\n\r\n\r\n\r\n60\r\nGR\r\n");
  caller.Type("xxxxxxxxxxxxxx");  // ends the RIP probe at once
  StartLocally("BBSTYPE DOORSYS\r\nXFOSSIL\r\n", "");
  EXPECT_TRUE(PortReady);
  EXPECT_EQ(caller.inputPurges, 1);
  EXPECT_EQ(caller.speed, 0u) << "the speed is left as the BBS set it";
  const int drainsBefore = caller.drains;
  EXPECT_EQ(ExitCodeOf([] { pc::Halt(0); }), 0);
  EXPECT_EQ(caller.drains, drainsBefore + 1) << "KitExit drains the line once";
  EXPECT_TRUE(caller.carrier);
}

}  // namespace
