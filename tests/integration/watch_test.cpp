// korvex-watch against doors running as a BBS starts them: headless (KORVEX_CONSOLE=none), the
// caller on a socketpair, the watch directory named by KORVEX_WATCH_DIR. The watcher runs in an
// 80 x 25 tmux pane, as a sysop would run it in a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host/watch_place.h"
#include "tests/integration/door_run.h"
#include "tests/integration/watch_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

constexpr int kNobody = 65534;

// A door of node `node` whose screen is offered in `watchDir`.
class WatchedDoor {
 public:
  WatchedDoor(const std::string& watchDir, int node = 1, const std::string& name = "John Smith",
              std::vector<std::string> config = {"BBSTYPE DOORSYS"})
      : watchDir_(watchDir), node_(node) {
    WriteDoorSysNode(run.node);
    run.node.Write("DOOR.SYS", DoorSysText(1, name, 60, "GR"));
    // DOOR.SYS names no node: the BBS says it on the command line.
    run.args = {"/N" + std::to_string(node)};
    run.node.Write("tavo.cfg", ConfigText(config));
    run.env = {"KORVEX_WATCH_DIR=" + watchDir, "KORVEX_LOG=" + run.node.File("door.log")};
  }
  std::string Socket() const { return watchDir_ + "/" + pc::WatchSocketName(node_); }
  // Starts the door and waits until it offers its screen and waits for the caller's key.
  bool Start() {
    run.Start();
    if (!run.WaitForCaller("Press", 20000)) return false;
    for (int i = 0; i < 1000; ++i) {
      if (pc::ProbeSocket(Socket()) == pc::SocketAt::kLive) return true;
      usleep(10000);
    }
    return false;
  }
  std::string Log() const { return run.node.Read("door.log"); }

  DoorRun run;

 private:
  std::string watchDir_;
  int node_;
};

// The door's KORVEX_SCREEN_DUMP: 25 rows of glyphs and 25 of attributes.
struct Snapshot {
  std::vector<std::string> glyphs, attrs;
};
Snapshot ReadSnapshot(const std::string& text) {
  Snapshot s;
  std::istringstream in(text);
  std::string line;
  while (s.glyphs.size() < 25 && std::getline(in, line))
    s.glyphs.push_back(line);
  while (s.attrs.size() < 25 && std::getline(in, line))
    s.attrs.push_back(line);
  return s;
}

// Pane row `paneRow` (0-based) against snapshot row `row`, columns [0, columns): glyphs and
// colours as the sysop sees them (a blank shows only its background).
void ExpectRow(const AnsiScreen& pane, int paneRow, const Snapshot& snap, int row,
               int columns = 80) {
  ASSERT_LT(row, static_cast<int>(snap.attrs.size()));
  ASSERT_EQ(snap.attrs[row].size(), 160u);
  AnsiScreen text;
  text.Feed(snap.glyphs[row]);
  EXPECT_EQ(pane.Row(paneRow, 0, columns), text.Row(0, 0, columns)) << "row " << row + 1;
  int wrong = 0;
  for (int x = 0; x < columns; ++x) {
    const int want = std::stoi(snap.attrs[row].substr(x * 2, 2), nullptr, 16);
    const int shown = pane.Attr(x, paneRow);
    const bool same =
        pane.Glyph(x, paneRow) == " " ? (shown & 0x70) == (want & 0x70) : shown == want;
    if (!same && ++wrong <= 3)
      ADD_FAILURE() << "colours at " << x + 1 << "," << row + 1 << ": " << std::hex << shown
                    << ", want " << want;
  }
}

// The minutes and seconds at the status line's clock, in seconds; -1 when there is none.
int ClockSeconds(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return -1;
  size_t start = colon;
  while (start > 0 && isdigit(static_cast<unsigned char>(text[start - 1])))
    --start;
  return std::stoi(text.substr(start, colon - start)) * 60 + std::stoi(text.substr(colon + 1, 2));
}

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL(TmuxPane::Available(), "tmux"); }
  std::string WatchDir() const { return scratch.File("watch"); }
  std::vector<std::string> Attach(int node) const {
    return {kWatch, "-d", WatchDir(), std::to_string(node)};
  }
  ScratchDir scratch;
};

TEST_F(WatchTest, TheListShowsTheRunningDoorAndNothingOnceItEnds) {
  WatchRan before = RunWatch(scratch, {"-d", WatchDir()});
  EXPECT_EQ(before.code, 0);
  EXPECT_EQ(before.out, "No door is running (no watch directory " + WatchDir() + ").\n");

  WatchedDoor door(WatchDir());
  ASSERT_TRUE(door.Start());
  WatchRan list = RunWatch(scratch, {"-d", WatchDir()});
  EXPECT_EQ(list.code, 0) << list.err;
  const std::string pid = std::to_string(door.run.Pid());
  EXPECT_NE(list.out.find("NODE      PID  CALLER"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("   1" + std::string(9 - pid.size(), ' ') + pid + "  JOHN SMITH  "),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("  fd:3  "), std::string::npos) << list.out;
  // The environment's rule finds the same directory.
  ChildOptions o;
  o.program = kWatch;
  o.env = {"KORVEX_WATCH_DIR=" + WatchDir()};
  o.stdoutPath = scratch.File("env.out");
  ChildProcess byEnvironment(o);
  ASSERT_TRUE(byEnvironment.Wait(20000));
  EXPECT_EQ(WithoutTimes(scratch.Read("env.out")), WithoutTimes(list.out));

  door.run.CallerTypes("x");
  EXPECT_EQ(door.run.WaitForExit(), 0);
  WatchRan after = RunWatch(scratch, {"-d", WatchDir()});
  EXPECT_EQ(after.code, 0);
  EXPECT_EQ(after.out, "No door is running (watch directory " + WatchDir() + ").\n");
  EXPECT_TRUE(std::filesystem::is_empty(WatchDir()));
}

TEST_F(WatchTest, ThePaneShowsTheDoorsWholeScreenCellForCell) {
  WatchedDoor door(WatchDir());
  ASSERT_TRUE(door.Start());
  TmuxPane pane(Attach(1));
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 1"));
  ASSERT_TRUE(pane.WaitForText("Press [ENTER] To Return To The Copper Kettle BBS"));
  const AnsiScreen live = pane.Screen();
  door.run.CallerTypes("x");
  ASSERT_EQ(door.run.WaitForExit(), 0);
  ASSERT_EQ(pane.WaitForExit(), 0);
  const Snapshot snap = ReadSnapshot(door.run.Snapshot());
  ASSERT_EQ(snap.glyphs.size(), 25u);
  // While the door ran: every row, the status line up to its clock, which ticks on.
  for (int row = 0; row < 24; ++row)
    ExpectRow(live, row, snap, row);
  ExpectRow(live, 24, snap, 24, 73);
  EXPECT_GT(ClockSeconds(live.Row(24, 73, 7)), 3500);
  // At the end: the last picture, clock and all, moved up two rows by the end's line below it.
  const AnsiScreen last = pane.Screen();
  for (int row = 2; row < 25; ++row)
    ExpectRow(last, row - 2, snap, row);
  EXPECT_EQ(last.Row(23).find("Node 1 ended: reason=key from=caller status=0"), 0u) << last.Row(23);
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST_F(WatchTest, TheSysopsKeysWorkFromThePane) {
  WatchedDoor door(WatchDir());
  ASSERT_TRUE(door.Start());
  TmuxPane pane(Attach(1));
  ASSERT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 1"));
  ASSERT_TRUE(pane.WaitFor([&] { return ClockSeconds(pane.Screen().Row(24, 73, 7)) > 0; }));
  // F7: five minutes more on the status row, within 2 s.
  const int before = ClockSeconds(pane.Screen().Row(24, 73, 7));
  pane.SendKeys({"F7"});
  EXPECT_TRUE(pane.WaitFor(
      [&] { return ClockSeconds(pane.Screen().Row(24, 73, 7)) >= before + 300 - 3; }, 2000))
      << pane.Screen().Row(24);
  // F2: the chat on both screens, and what the sysop types reaches the caller.
  pane.SendKeys({"F2"});
  EXPECT_TRUE(pane.WaitForText("The SYSOP wants to chat with you."));
  EXPECT_TRUE(door.run.WaitForCaller("The SYSOP wants to chat with you."));
  pane.Type("Hello caller");
  EXPECT_TRUE(door.run.WaitForCaller("Hello caller"));
  EXPECT_TRUE(pane.WaitForText("Hello caller"));
  // F10: the caller is ejected, the door ends with 0, the watcher says why and ends with 0.
  pane.SendKeys({"F10"});
  EXPECT_TRUE(
      door.run.WaitForCaller("The SYSOP has terminated the game and is returning you to the BBS!"));
  EXPECT_EQ(door.run.WaitForExit(), 0);
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_TRUE(pane.WaitForText("Node 1 ended: reason=F10 status=0"));
  EXPECT_TRUE(pane.TerminalModeRestored());
  EXPECT_NE(door.Log().find("end reason=F10 status=0"), std::string::npos) << door.Log();
}

TEST_F(WatchTest, CtrlRightBracketDetachesAndTheDoorGoesOn) {
  WatchedDoor door(WatchDir());
  ASSERT_TRUE(door.Start());
  {
    TmuxPane pane(Attach(1));
    ASSERT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 1"));
    pane.SendKeys({"C-]"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_TRUE(pane.WaitForText("Detached from node 1; the door goes on."));
    EXPECT_TRUE(pane.TerminalModeRestored());
  }
  EXPECT_EQ(door.run.WaitForExit(500), -1);  // still waiting for its key
  TmuxPane again(Attach(1));
  ASSERT_TRUE(again.WaitForText("Another Korvex 7.0 Door Game - Node 1"));
  ASSERT_TRUE(again.WaitForText("The CD Currently Online Is: Encarta 97"));
  door.run.CallerTypes("x");
  EXPECT_EQ(door.run.WaitForExit(), 0);
  EXPECT_EQ(again.WaitForExit(), 0);
  EXPECT_TRUE(again.TerminalModeRestored());
}

TEST_F(WatchTest, ASignalEndsTheWatcherWithItsTerminalGivenBackAndTheDoorGoesOn) {
  WatchedDoor door(WatchDir());
  ASSERT_TRUE(door.Start());
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TmuxPane pane(Attach(1));
    ASSERT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 1"));
    // Raw while attached.
    EXPECT_NE(pane.TerminalModeNow(), pane.TerminalModeBefore());
    pane.Signal(sig);
    EXPECT_EQ(pane.WaitForExit(), 128 + sig);
    EXPECT_TRUE(pane.TerminalModeRestored()) << sig;
  }
  // The terminal itself goes: the watcher goes with it.
  {
    TmuxPane pane(Attach(1));
    ASSERT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 1"));
    pane.Tmux({"kill-server"});
  }
  // Each of the four watchers was logged as it came and as it went.
  auto gone = [&] {
    const std::string log = door.Log();
    int n = 0;
    for (size_t at = log.find(" left\n"); at != std::string::npos; at = log.find(" left\n", at + 1))
      ++n;
    return n;
  };
  bool left = false;
  for (int i = 0; i < 500 && !left; ++i) {
    left = gone() == 4;
    if (!left) usleep(10000);
  }
  EXPECT_TRUE(left) << door.Log();
  EXPECT_EQ(door.run.WaitForExit(300), -1);
  door.run.CallerTypes("x");
  EXPECT_EQ(door.run.WaitForExit(), 0);
}

TEST_F(WatchTest, AnotherUserIsRefusedAndTheDoorGoesOn) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a watcher as another user";
  WatchedDoor door(WatchDir());
  ASSERT_TRUE(door.Start());
  // Opened up so that the other user reaches the socket: only the door's own check is left.
  chmod(scratch.Path().c_str(), 0711);
  chmod(WatchDir().c_str(), 0755);
  chmod(door.Socket().c_str(), 0777);

  WatchRan attach = RunWatch(scratch, {"-d", WatchDir(), "1"}, kNobody);
  EXPECT_EQ(attach.code, 1);
  EXPECT_NE(attach.err.find("refused: only the door's own user (0) and root may watch this door"),
            std::string::npos)
      << attach.err;
  WatchRan list = RunWatch(scratch, {"-d", WatchDir()}, kNobody);
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("   1        ?  (refused: only the door's own user"), std::string::npos)
      << list.out;
  EXPECT_NE(door.Log().find("watch: refused user 65534"), std::string::npos) << door.Log();

  // The door never noticed: it still waits for its caller's key, and takes it.
  EXPECT_EQ(door.run.WaitForExit(300), -1);
  door.run.CallerTypes("x");
  EXPECT_EQ(door.run.WaitForExit(), 0);
  EXPECT_NE(door.Log().find("end reason=key from=caller status=0"), std::string::npos);
}

// The usual case for a sysop logged in as the wrong user: the doors' directory is theirs alone,
// and the watcher says so instead of finding no door.
TEST_F(WatchTest, AnotherUsersClosedDirectoryIsSaidSo) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a watcher as another user";
  WatchedDoor door(WatchDir());
  ASSERT_TRUE(door.Start());
  chmod(scratch.Path().c_str(), 0711);
  const std::string said = "korvex-watch: " + WatchDir() +
                           ": Permission denied (its doors run as user 0: watch as that user or "
                           "as root)";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-d", WatchDir()}, {"-d", WatchDir(), "1"}}) {
    WatchRan ran = RunWatch(scratch, args, kNobody);
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find(said), std::string::npos) << ran.err;
  }
  EXPECT_EQ(door.run.WaitForExit(300), -1);
  door.run.CallerTypes("x");
  EXPECT_EQ(door.run.WaitForExit(), 0);
}

TEST_F(WatchTest, TwoDoorsOnTwoNodesEachListAndAttach) {
  WatchedDoor one(WatchDir(), 1, "John Smith");
  WatchedDoor two(WatchDir(), 2, "Ida Lind");
  ASSERT_TRUE(one.Start());
  ASSERT_TRUE(two.Start());
  WatchRan list = RunWatch(scratch, {"-d", WatchDir()});
  EXPECT_EQ(list.code, 0);
  const size_t first = list.out.find("   1 ");
  const size_t second = list.out.find("   2 ");
  ASSERT_NE(first, std::string::npos) << list.out;
  ASSERT_NE(second, std::string::npos) << list.out;
  EXPECT_LT(first, second);
  EXPECT_NE(list.out.find("JOHN SMITH", first), std::string::npos);
  EXPECT_NE(list.out.find("IDA LIND", second), std::string::npos);

  for (int node : {2, 1}) {
    TmuxPane pane(Attach(node));
    const std::string banner = "Another Korvex 7.0 Door Game - Node " + std::to_string(node);
    ASSERT_TRUE(pane.WaitForText(banner));
    EXPECT_TRUE(pane.WaitForText(node == 1 ? "JOHN SMITH" : "IDA LIND"));
    pane.SendKeys({"C-]"});
    EXPECT_EQ(pane.WaitForExit(), 0);
  }
  one.run.CallerTypes("x");
  two.run.CallerTypes("x");
  EXPECT_EQ(one.run.WaitForExit(), 0);
  EXPECT_EQ(two.run.WaitForExit(), 0);
}

// Two doors of one node (a BBS that gave two callers the same node number): the watcher names
// both, and -p with a pid attaches to that one, with or without the node.
TEST_F(WatchTest, TwoDoorsOfOneNodeArePickedByPid) {
  WatchedDoor one(WatchDir(), 1, "John Smith");
  WatchedDoor two(WatchDir(), 1, "Ida Lind");
  ASSERT_TRUE(one.Start());
  two.run.Start();
  ASSERT_TRUE(two.run.WaitForCaller("Press", 20000));
  const std::string onePid = std::to_string(one.run.Pid());
  const std::string twoPid = std::to_string(two.run.Pid());
  WatchRan both;
  for (int i = 0; i < 500; ++i) {  // until the second door offers its screen too
    both = RunWatch(scratch, {"-d", WatchDir(), "1"});
    if (both.err.find("pid " + twoPid) != std::string::npos) break;
    usleep(10000);
  }
  EXPECT_EQ(both.code, 1);
  EXPECT_NE(both.err.find("2 doors run as node 1; pick one with -p PID"), std::string::npos)
      << both.err;
  EXPECT_NE(both.err.find("pid " + onePid + "  JOHN SMITH"), std::string::npos) << both.err;
  EXPECT_NE(both.err.find("pid " + twoPid + "  IDA LIND"), std::string::npos) << both.err;

  const std::vector<std::vector<std::string>> picks = {
      {kWatch, "-d", WatchDir(), "-p", twoPid},
      {kWatch, "-d", WatchDir(), "-p", onePid, "1"},
  };
  for (const auto& pick : picks) {
    TmuxPane pane(pick);
    const bool second = pick[4] == twoPid;
    // The door's own screen: its status row, which no list has.
    EXPECT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 1")) << pick[4];
    EXPECT_TRUE(pane.WaitForText(second ? "IDA LIND" : "JOHN SMITH")) << pick[4];
    pane.SendKeys({"C-]"});
    EXPECT_EQ(pane.WaitForExit(), 0);
  }
  WatchRan gone = RunWatch(scratch, {"-d", WatchDir(), "-p", "999999999"});
  EXPECT_EQ(gone.code, 1);
  EXPECT_NE(gone.err.find("no door with pid 999999999 runs"), std::string::npos) << gone.err;
  one.run.CallerTypes("x");
  two.run.CallerTypes("x");
  EXPECT_EQ(one.run.WaitForExit(), 0);
  EXPECT_EQ(two.run.WaitForExit(), 0);
}

// A door still waiting for its caller on its own listener is running, and listed as such.
TEST(WatchListener, ADoorWaitingForItsCallerIsListed) {
  ScratchDir scratch;
  WriteDoorSysNode(scratch);
  const int port = FreeLoopbackPort();
  ChildOptions o = ListenerDoor(scratch, port);
  o.env.push_back("KORVEX_WATCH_DIR=" + scratch.File("watch"));
  ChildProcess door(o);
  const std::string socket = scratch.File("watch") + "/" + pc::WatchSocketName(1);
  for (int i = 0; i < 1000 && pc::ProbeSocket(socket) != pc::SocketAt::kLive; ++i)
    usleep(10000);
  WatchRan list = RunWatch(scratch, {"-d", scratch.File("watch")});
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("JOHN SMITH"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("tcp:127.0.0.1:" + std::to_string(port)), std::string::npos) << list.out;
  door.Signal(SIGTERM);
  EXPECT_TRUE(door.Wait(10000));
}

TEST(WatchOff, MakesNoSocket) {
  ScratchDir scratch;
  WatchedDoor door(scratch.File("watch"), 1, "John Smith", {"BBSTYPE DOORSYS", "WATCH OFF"});
  door.run.Start();
  ASSERT_TRUE(door.run.WaitForCaller("Press", 20000));
  EXPECT_EQ(pc::ProbeSocket(door.Socket()), pc::SocketAt::kNothing);
  door.run.CallerTypes("x");
  EXPECT_EQ(door.run.WaitForExit(), 0);
  EXPECT_EQ(door.Log().find("watch:"), std::string::npos) << door.Log();
}

// Every end of the door takes its socket away; one killed outright leaves it, and the next door
// of the node takes the name over.
TEST(WatchSocketEnds, TheSocketGoesAtEveryEnd) {
  struct Case {
    const char* end;
    int code;
    const char* reason;
  };
  const Case cases[] = {{"key", 0, "end reason=key"},
                        {"SIGTERM", 128 + SIGTERM, "end reason=signal detail=\"SIGTERM\""},
                        {"carrier", 0, "end reason=carrier"},
                        {"run-time error", 2, "end reason=run-time-error"}};
  for (const Case& c : cases) {
    ScratchDir scratch;
    WatchedDoor door(scratch.File("watch"));
    const std::string end = c.end;
    if (end == "run-time error") {
      // No tavo.bbs: the door stops when it reads it, after start-up offered the screen.
      std::filesystem::remove(door.run.node.File("tavo.bbs"));
      door.run.Start();
      EXPECT_EQ(door.run.WaitForExit(20000), c.code) << c.end;
    } else {
      ASSERT_TRUE(door.Start()) << c.end;
      if (end == "key") door.run.CallerTypes("x");
      if (end == "SIGTERM") door.run.Signal(SIGTERM);
      if (end == "carrier") door.run.HangUp();
      EXPECT_EQ(door.run.WaitForExit(), c.code) << c.end;
    }
    const std::string log = door.Log();
    EXPECT_NE(log.find("watch: the local screen is offered on " + door.Socket()), std::string::npos)
        << c.end << "\n"
        << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(pc::ProbeSocket(door.Socket()), pc::SocketAt::kNothing) << c.end;
    EXPECT_FALSE(std::filesystem::exists(pc::WatchLockPath(door.Socket()))) << c.end;
  }
}

TEST(WatchSocketEnds, AKilledDoorsSocketIsPassedOverAndTakenByTheNextDoor) {
  ScratchDir scratch;
  const std::string dir = scratch.File("watch");
  {
    WatchedDoor killed(dir);
    ASSERT_TRUE(killed.Start());
    killed.run.Signal(SIGKILL);
    killed.run.WaitForExit();
    EXPECT_EQ(pc::ProbeSocket(killed.Socket()), pc::SocketAt::kStale);
  }
  WatchRan list = RunWatch(scratch, {"-d", dir});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out, "No door is running (watch directory " + dir + ").\n");
  WatchedDoor next(dir);
  ASSERT_TRUE(next.Start());
  EXPECT_EQ(pc::ProbeSocket(next.Socket()), pc::SocketAt::kLive);
  EXPECT_NE(next.Log().find("offered on " + dir + "/node1.sock"), std::string::npos);
  next.run.CallerTypes("x");
  EXPECT_EQ(next.run.WaitForExit(), 0);
}

TEST(WatchWithoutTerminal, AttachingNeedsATerminal) {
  ScratchDir scratch;
  WatchedDoor door(scratch.File("watch"));
  ASSERT_TRUE(door.Start());
  WatchRan attach = RunWatch(scratch, {"-d", scratch.File("watch"), "1"});
  EXPECT_EQ(attach.code, 1);
  EXPECT_NE(attach.err.find("watching needs a terminal"), std::string::npos) << attach.err;
  WatchRan none = RunWatch(scratch, {"-d", scratch.File("watch"), "7"});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("no door runs as node 7"), std::string::npos) << none.err;
  WatchRan wrong = RunWatch(scratch, {"-x"});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_NE(wrong.err.find("usage: korvex-watch"), std::string::npos);
  door.run.CallerTypes("x");
  EXPECT_EQ(door.run.WaitForExit(), 0);
}

// Stopped from an interactive shell and sent on in the background, the watcher leaves the
// shell's terminal as it is; brought back with fg, it takes it again and detaches cleanly.
TEST_F(WatchTest, StoppedAndSentToTheBackgroundItLeavesTheShellsTerminalAlone) {
  WatchedDoor door(WatchDir());
  ASSERT_TRUE(door.Start());
  TmuxPane pane({"sh", "-c", "PS1='ps> ' exec bash --norc --noprofile -i"});
  ASSERT_TRUE(pane.WaitForText("ps> "));
  const std::string before = scratch.File("before"), after = scratch.File("after");
  pane.Type("stty -g > " + before + "; " + kWatch + " -d " + WatchDir() + " 1\n");
  ASSERT_TRUE(pane.WaitForText("Another Korvex 7.0 Door Game - Node 1"));
  // The pane's program is the shell: the watcher is found by its command line.
  std::string pid;
  if (FILE* f = popen(("pgrep -f -- '-d " + WatchDir() + " 1'").c_str(), "r")) {
    char line[32] = {};
    if (fgets(line, sizeof line, f)) pid = line;
    pclose(f);
  }
  ASSERT_FALSE(pid.empty());
  kill(static_cast<pid_t>(std::stoi(pid)), SIGTSTP);
  ASSERT_TRUE(pane.WaitForText("Stopped"));
  pane.Type("bg; sleep 1; stty -g > " + after + "\n");
  ASSERT_TRUE(pane.WaitFor(
      [&] { return std::filesystem::exists(after) && std::filesystem::file_size(after) > 0; }));
  const std::string mode = scratch.Read("before");
  ASSERT_FALSE(mode.empty());
  EXPECT_EQ(scratch.Read("after"), mode);
  pane.Type("fg\n");
  ASSERT_TRUE(pane.WaitFor([&] { return pane.TerminalModeNow() + "\n" != mode; }))
      << pane.Capture();
  pane.SendBytes("\x1d");
  ASSERT_TRUE(pane.WaitForText("Detached from node 1")) << pane.Capture();
  // Asked by a command of the shell, as before: at its prompt the shell's line editor has a mode
  // of its own.
  const std::string last = scratch.File("last");
  pane.Type("stty -g > " + last + "\n");
  ASSERT_TRUE(pane.WaitFor(
      [&] { return std::filesystem::exists(last) && std::filesystem::file_size(last) > 0; }));
  EXPECT_EQ(scratch.Read("last"), mode);
}

}  // namespace
