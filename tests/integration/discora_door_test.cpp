// The wrapper the BBS recipes run: what it makes of its options, and how it refuses wrong ones.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/codec/telnet.h"
#include "pc/host/clock.h"
#include "pc/machine/dos.h"
#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

// Sent once in reply to the door's RIP query; the tests go on to expect the ordinary ANSI screen.
const std::string kNotRip = "xRIPxxxxxxxxxx";
// An ANSI cursor move to row 21, column 33. Its arrival is taken to mean that the screen has been
// drawn.
const std::string kScreenEnd = "\x1B[21;33f";
// Bounds each wait on its own, not a whole test: CallThrough may spend it once on the screen and
// again on the exit.
constexpr int kBoundMs = 15000;

class DiscoraDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, writing to a caller socket whose door has already ended would kill the whole
    // test process.
    signal(SIGPIPE, SIG_IGN);
    home.Write("tavo.bbs", "Encarta 97\r\n");
    home.Write("tavo.cfg", ConfigText({"BBSTYPE DOOR32", "BBSNAME Main Board"}));
    std::filesystem::create_directories(bbs.File("node2"));
    // Comm type 2 with handle 3 matches the descriptor Start passes down, so this file alone is
    // enough to find the caller.
    bbs.Write("node2/DOOR32.SYS", Door32Text(2, 3, "Ida Lind", "", 30, 1, 2));
  }

  // Runs the wrapper with the caller's socket as descriptor 3, in the BBS's directory unless
  // `cwd` says; the test keeps the other end.
  void Start(const std::vector<std::string>& args, const std::string& cwd = "",
             const std::vector<std::string>& env = {}) {
    FdPair p = MakeSocketPair();
    ChildOptions o;
    o.program = "discora-door";
    o.args = args;
    o.cwd = cwd.empty() ? bbs.Path() : cwd;
    o.env = {"KORVEX_CONSOLE=none", "KORVEX_MACHINE=", "KORVEX_LOG=" + home.File("door.log")};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.stderrPath = home.File("stderr.txt");
    o.passFds = {{3, p.mine.get()}};
    door = std::make_unique<ChildProcess>(o);
    caller = std::move(p.theirs);
  }
  // Everything the caller gets until the screen is up, the probe answered; then a key, and the
  // door's exit status.
  int CallThrough(std::string& got) {
    bool answered = false;
    const uint64_t end = pc::MonotonicMs() + kBoundMs;
    while (got.find(kScreenEnd) == std::string::npos && pc::MonotonicMs() < end) {
      got += ReadFor(caller.get(), 20);
      if (!answered && got.find("\x1B[!") != std::string::npos) {
        answered = true;
        WriteAll(caller.get(), kNotRip);
      }
    }
    WriteAll(caller.get(), "x");
    return door->Wait(kBoundMs) ? door->ExitCode() : -1;
  }

  // Members are destroyed in reverse order, so the caller's socket and the door go before the
  // directories the door works in.
  ScratchDir home;
  ScratchDir bbs;
  std::unique_ptr<ChildProcess> door;
  Fd caller;
};

TEST_F(DiscoraDoor, TheNodesOwnConfigurationIsPicked) {
  // The two configurations differ in board name, so the name on the screen tells which one was
  // read.
  home.Write("tavo2.cfg", ConfigText({"BBSTYPE DOOR32", "BBSNAME Node Two Board"}));
  // {node} is filled in from --node, giving node2, the directory SetUp made.
  Start({"--home", home.Path(), "--drop", bbs.File("node{node}"), "--node", "2"});
  std::string got;
  EXPECT_EQ(CallThrough(got), 0) << home.Read("stderr.txt");
  EXPECT_NE(got.find("Node Two Board"), std::string::npos) << got;
}

TEST_F(DiscoraDoor, WithoutOneTheHomesConfigurationStands) {
  Start({"--home", home.Path(), "--drop", bbs.File("node2"), "--node", "2"});
  std::string got;
  EXPECT_EQ(CallThrough(got), 0) << home.Read("stderr.txt");
  EXPECT_NE(got.find("Main Board"), std::string::npos) << got;
}

// A BBS that starts the door in a directory of the sysop's choosing (Synchronet's Start-up
// Directory): that directory is the home, with a short command line.
TEST_F(DiscoraDoor, HomeDotIsTheDirectoryTheBbsStartsTheDoorIn) {
  Start({"--home", ".", "--drop", bbs.File("node2"), "--node", "2"}, home.Path());
  std::string got;
  EXPECT_EQ(CallThrough(got), 0) << home.Read("stderr.txt");
  EXPECT_NE(got.find("Main Board"), std::string::npos) << got;
}

// DOOR.SYS names a COM port but no socket, so descriptor 3 has to come from --socket.
TEST_F(DiscoraDoor, SocketAndTelnetWireABareTelnetSocket) {
  home.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME Main Board"}));
  bbs.Write("node2/DOOR.SYS", DoorSysText(1, "Ida Lind", 30, "GR"));
  Start({"--home", home.Path(), "--drop-dir", bbs.File("node2/DOOR.SYS"), "--socket", "3",
         "--telnet"});
  const std::string greeting = pc::TelnetFilter().Greeting();
  const std::string first = ReadFor(caller.get(), kBoundMs, greeting.size());
  EXPECT_EQ(first.substr(0, greeting.size()), greeting);
  // These bytes may already hold part of the screen or the RIP query, so CallThrough must search
  // them too.
  std::string got = first;
  EXPECT_EQ(CallThrough(got), 0) << home.Read("stderr.txt");
  EXPECT_NE(home.Read("door.log").find("line=fd:3 port=COM1"), std::string::npos)
      << home.Read("door.log");
}

TEST_F(DiscoraDoor, TelnetZeroInTheEnvironmentIsNoTelnet) {
  home.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME Main Board"}));
  bbs.Write("node2/DOOR.SYS", DoorSysText(1, "Ida Lind", 30, "GR"));
  Start({"--home", home.Path(), "--drop-dir", bbs.File("node2"), "--socket", "3"}, "",
        {"DISCORA_TELNET=0"});
  std::string got;
  EXPECT_EQ(CallThrough(got), 0) << home.Read("stderr.txt");
  EXPECT_NE(got.find(kScreenEnd), std::string::npos);
  EXPECT_EQ(got.find('\xFF'), std::string::npos) << "no telnet command reached the socket";
}

TEST_F(DiscoraDoor, SwitchesTheBbsAddsAreLaterAndWin) {
  // The BBS's own /N after the wrapper's --node: the log names node 7.
  home.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME Main Board"}));
  bbs.Write("node2/DOOR.SYS", DoorSysText(1, "Ida Lind", 30, "GR"));
  // What follows -- is handed on to the door as its own switches.
  Start({"--home", home.Path(), "--drop", bbs.File("node2"), "--node", "2", "--socket", "3", "--",
         "/N7"});
  std::string got;
  EXPECT_EQ(CallThrough(got), 0) << home.Read("stderr.txt");
  EXPECT_NE(home.Read("door.log").find("node 7 pid"), std::string::npos) << home.Read("door.log");
}

TEST_F(DiscoraDoor, ADropDirectoryThatIsNotThereIsNotTakenForAFileInTheOneAbove) {
  // A typo in the node's directory: the door must not read the drop file of the directory above
  // it, another node's or an old one, as its caller.
  bbs.Write("DOOR32.SYS", Door32Text(2, 3, "Old Caller", "", 30, 1, 1));
  Start({"--home", home.Path(), "--drop-dir", bbs.File("nod2"), "--node", "2", "--socket", "3"});
  if (!door->Wait(5000)) {
    WriteAll(caller.get(), "x");
    ASSERT_TRUE(door->Wait(kBoundMs));
  }
  EXPECT_EQ(door->ExitCode(), 0);
  const std::string log = home.Read("door.log");
  EXPECT_EQ(log.find("OLD CALLER"), std::string::npos) << log;
  EXPECT_NE(log.find("drop=\"" + bbs.File("nod2") + "/DOOR32.SYS\" (not read)"), std::string::npos)
      << log;
}

struct Refusal {
  std::vector<std::string> args;
  const char* says;
};

TEST_F(DiscoraDoor, WrongOptionsStopWithTwoAndSayWhy) {
  const Refusal cases[] = {
      {{"--node", "0"}, "the node number must be 1 to 255"},
      {{"--node", "256"}, "the node number must be 1 to 255"},
      // Past what the shell's test can compare, which would take it as no answer at all.
      {{"--node", "99999999999999999999"}, "the node number must be 1 to 255"},
      {{"--node", "0000000002"}, "the node number must be 1 to 255"},
      {{"2", "99999999999999999999"}, "the socket must be a descriptor number"},
      {{"--com", "99999999999999999999"}, "--com must be 1 to 4"},
      {{"x1"}, "the node number must be 1 to 255"},
      {{"2", "sock"}, "the socket must be a descriptor number"},
      {{"2", "3", "4"}, "one argument too many"},
      {{"--telnet"}, "--telnet needs --socket or --connect"},
      {{"--stdio", "--telnet"}, "--telnet goes with --socket or --connect"},
      {{"--connect", "7777"}, "--connect needs HOST:PORT"},
      {{"--com", "5"}, "--com must be 1 to 4"},
      {{"--drop", "/a dir/door.sys"}, "cannot take a blank"},
      {{"--drop", "/bbs/node{node}"}, "has {node}, and no node number was given"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--node"}, "--node needs a value"},
      // A BBS placeholder that came out empty: the door would read another node's drop file,
      // or the one left in its home.
      {{"--node", ""}, "--node needs a value"},
      {{"--drop", ""}, "--drop needs a value"},
      {{"--drop-dir="}, "--drop-dir needs a value"},
      {{"--socket", ""}, "--socket needs a value"},
      {{"--home", ""}, "--home needs a value"},
  };
  for (const Refusal& c : cases) {
    std::vector<std::string> args = {"--home", home.Path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildOptions o;
    o.program = "discora-door";
    o.args = args;
    o.stderrPath = home.File("refused.txt");
    ChildProcess run(o);
    ASSERT_TRUE(run.Wait(kBoundMs));
    EXPECT_EQ(run.ExitCode(), 2) << c.args.back();
    EXPECT_NE(home.Read("refused.txt").find(c.says), std::string::npos)
        << c.args.back() << ": " << home.Read("refused.txt");
    EXPECT_FALSE(home.Exists("door.log")) << "the door did not start";
  }
  ChildOptions o;
  o.program = "discora-door";
  o.args = {"--home", home.File("no-such-home")};
  o.stderrPath = home.File("refused.txt");
  ChildProcess run(o);
  ASSERT_TRUE(run.Wait(kBoundMs));
  EXPECT_EQ(run.ExitCode(), 2);
  EXPECT_NE(home.Read("refused.txt").find("cannot change to the door's home"), std::string::npos);
}

TEST_F(DiscoraDoor, HelpSaysHowAndEndsWithZero) {
  ChildOptions o;
  o.program = "discora-door";
  o.args = {"--help"};
  o.stdoutPath = home.File("help.txt");
  ChildProcess run(o);
  ASSERT_TRUE(run.Wait(kBoundMs));
  EXPECT_EQ(run.ExitCode(), 0);
  EXPECT_NE(home.Read("help.txt").find("Usage: discora-door"), std::string::npos);
}

}  // namespace
