// Every end of the door after start-up runs KitExit exactly once: the line is drained once and
// closed, whatever ended the door.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "kit/console/console.h"
#include "kit/core/input.h"
#include "kit/core/multitasker.h"
#include "kit/core/output.h"
#include "kit/core/startup.h"
#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/host/idle.h"
#include "pc/host/signals.h"
#include "tests/support/kit_fixture.h"
#include "tests/support/temp_dir.h"

using namespace korvex;

namespace {

class KitExitTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    console::SetDelayHookForTest([](uint32_t) {});
    char* argv[] = {const_cast<char*>("showdisc")};
    pc::SetProgramArguments(1, argv);
    dir.Write("tavo.cfg", "BBSTYPE DOORSYS\r\nFOSSIL\r\n");
    dir.Write("DOOR.SYS",
              "COM1:\r\n\r\n\r\n\r\n38400\r\n\r\n\r\n\r\n\r\nJOHN SMITH\r\n\r\n\r\n"
              "\r\n\r\n10\r\n\r\n\r\n\r\n60\r\nGR\r\n");
    caller = MemoryLine();
    caller.Type("xxxxxxxxxxxxxx");  // a terminal that answers the RIP query at once, not RIP
  }
  void TearDown() override {
    console::SetDelayHookForTest(nullptr);
    KitTest::TearDown();
  }
  // Starts the kit, then ends the door with `end`; the exit code.
  int RunAndEnd(const std::function<void()>& end) {
    return ExitCodeOf([&] {
      StartKit("tavo.cfg");
      end();
    });
  }
  TempDir dir;
};

TEST_F(KitExitTest, TheOpeningSideOfTheCallShowsTheProbeAndTheEnvironment) {
  Door.Multitasker = ProbeEnvironment();
  EXPECT_EQ(RunAndEnd([] {}), -1);
  bool rip = false, dos = false;
  for (int r = 1; r <= 24; ++r) {
    rip = rip || ScreenRow(r).rfind("Checking for RIP", 0) == 0;
    dos = dos || ScreenRow(r).rfind("Dos 5.0+ Detected", 0) == 0;
  }
  EXPECT_TRUE(rip);
  EXPECT_TRUE(dos);
  EXPECT_TRUE(Door.PortOpened);
  EXPECT_EQ(caller.sent, "\x1B[0;30m\r\n\x1B[!\r\n\x1B[44m\x1B[32;40m");
}

TEST_F(KitExitTest, EveryEndDrainsTheLineOnce) {
  struct End {
    const char* name;
    int exitCode;
    std::function<void()> end;
  };
  const End ends[] = {
      {"a key", 0,
       [this] {
         caller.Type("k");
         ReadKey();
         pc::Halt(0);
       }},
      {"F10", 0,
       [this] {
         PressFunctionKey(10);
         ReadKey();
       }},
      {"the chat's end", 0,
       [this] {
         PressFunctionKey(2);
         TypeLocal("\x1B");
         ReadKey();
         pc::Halt(0);
       }},
      {"carrier loss", 0,
       [this] {
         caller.carrier = false;
         WriteText("x");
       }},
      {"the time limit", 0,
       [this] {
         SetClock(now.hour + 2, 0, 0);
         ReadKey();
       }},
      {"a run-time error", 5, [] { pc::RunError(5, "cannot open tavo.bbs"); }},
      {"SIGTERM", 128 + SIGTERM,
       [] {
         pc::RequestBreak(SIGTERM);
         pc::WaitPoint(0);
       }},
      // A hang-up is the caller's: the line loses its carrier, and the door ends as on any
      // carrier loss. (With no line open, SIGHUP ends the program itself.)
      {"SIGHUP", 0,
       [] {
         pc::RequestBreak(SIGHUP);
         ReadKey();
       }},
  };
  for (const End& e : ends) {
    SCOPED_TRACE(e.name);
    SetUp();
    const int code = RunAndEnd([&] { e.end(); });
    EXPECT_EQ(code, e.exitCode);
    EXPECT_EQ(caller.drains, 1) << "KitExit ran once and drained the line";
    EXPECT_FALSE(Door.PortOpened);
    EXPECT_TRUE(pc::CursorVisible(pc::Video().frame));
  }
}

TEST_F(KitExitTest, StopsBeforeTheLineIsOpenCloseNothing) {
  dir.Write("tavo.cfg", "BBSTYPE XYZ\r\n");
  EXPECT_EQ(RunAndEnd([] {}), 0);
  EXPECT_EQ(caller.drains, 0);
  dir.Write("tavo.cfg", "BBSTYPE TRIBBS\r\n");  // no TRIBBS.SYS
  EXPECT_EQ(RunAndEnd([] {}), 0);
  EXPECT_EQ(caller.drains, 0);
}

}  // namespace
