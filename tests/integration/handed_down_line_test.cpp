// The caller's line is only ever a descriptor the BBS handed down, and one that can carry a
// caller: a wiring, a /H switch or a DOOR32.SYS handle that names a descriptor the door was not
// started with is refused at once (never the door's own signal pipe, log or socket), as is a
// descriptor that cannot be read or written and a character device that is no terminal. Each
// ends the call as a lost carrier, with the reason on the local screen and in the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/door_run.h"

namespace {

const std::string kCarrierLost = "Carrier Dropped, returning to BBS.";
const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = "\x1B[21;33f";

bool ScreenHas(const DoorRun& run, const std::string& text) {
  for (const std::string& row : run.ScreenRows())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// The door ended at once as on a lost carrier, and told the sysop `message` on its screen and
// in its log.
void ExpectRefusedAtOnce(DoorRun& door, const std::string& message) {
  ASSERT_EQ(door.WaitForExit(), 0) << door.Stderr();
  EXPECT_TRUE(ScreenHas(door, kCarrierLost));
  EXPECT_TRUE(ScreenHas(door, message)) << door.Snapshot();
  const std::string log = door.node.Read("door.log");
  EXPECT_NE(log.find(message), std::string::npos) << log;
  EXPECT_NE(log.find("end reason=carrier"), std::string::npos) << log;
}

// The door is started with standard input, output and error only: nothing at 3 and above.
struct NotHandedDown {
  const char* what;
  std::vector<std::string> env;   // the wiring, when the sysop names one
  std::vector<std::string> args;  // a /H switch
  int door32Handle;               // > 0: a DOOR32.SYS naming this socket
  const char* word;               // the wiring as the message names it
};

class NotHandedDownLine : public ::testing::TestWithParam<NotHandedDown> {};

TEST_P(NotHandedDownLine, IsABadFileDescriptorAtOnce) {
  const NotHandedDown& c = GetParam();
  DoorRun door;
  door.withCaller = false;
  door.wirePorts = false;
  door.node.Write("tavo.bbs", "Encarta 97\r\n");
  if (c.door32Handle > 0) {
    door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOOR32"}));
    door.node.Write("DOOR32.SYS", Door32Text(2, c.door32Handle, "marta quill", "", 60, 1, 1));
  } else {
    door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS"}));
    door.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  }
  // The log is open too, so that one of these numbers is the door's own log.
  door.env = c.env;
  door.env.push_back("KORVEX_LOG=" + door.node.File("door.log"));
  door.args = c.args;
  door.Start();
  ExpectRefusedAtOnce(door,
                      "COM1: cannot use \"" + std::string(c.word) + "\": Bad file descriptor");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotHandedDownLine,
    ::testing::Values(NotHandedDown{"fd3", {"KORVEX_COM1=fd:3"}, {}, 0, "fd:3"},
                      NotHandedDown{"fd4", {"KORVEX_COM1=fd:4"}, {}, 0, "fd:4"},
                      NotHandedDown{"fd5", {"KORVEX_COM1=fd:5"}, {}, 0, "fd:5"},
                      NotHandedDown{
                          "fd6_telnet", {"KORVEX_COM1=fd:6,telnet"}, {}, 0, "fd:6,telnet"},
                      NotHandedDown{"slash_h4", {}, {"/H4"}, 0, "fd:4"},
                      NotHandedDown{"slash_h3", {}, {"/H3"}, 0, "fd:3"},
                      NotHandedDown{"door32_handle4", {}, {}, 4, "fd:4"},
                      NotHandedDown{"door32_handle5", {}, {}, 5, "fd:5"}),
    [](const auto& info) { return std::string(info.param.what); });

// Descriptor 3 is handed down, but it is no caller's line.
struct NotALine {
  const char* what;
  int (*make)(int& keep);  // the descriptor to hand down; `keep` is held open meanwhile (or -1)
  const char* says;
};

int PipeWriteEnd(int& keep) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  keep = p[0];  // a reader that is there and never reads
  return p[1];
}

int PipeReadEnd(int& keep) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  keep = p[1];  // a writer that is there and never writes
  return p[0];
}

int DevZero(int&) {
  return open("/dev/zero", O_RDWR | O_CLOEXEC);
}

int DevNull(int&) {
  return open("/dev/null", O_RDWR | O_CLOEXEC);
}

class NotALineHandedDown : public ::testing::TestWithParam<NotALine> {};

TEST_P(NotALineHandedDown, EndsTheCallAtOnce) {
  int keep = -1;
  const int fd = GetParam().make(keep);
  ASSERT_GE(fd, 0);
  DoorRun door;
  WriteDoorSysNode(door.node);
  door.withCaller = false;
  door.wirePorts = false;
  door.moreFds = {{3, fd}};
  door.env = {"KORVEX_COM1=fd:3", "KORVEX_LOG=" + door.node.File("door.log")};
  door.Start();
  close(fd);
  ExpectRefusedAtOnce(door, "COM1: cannot use \"fd:3\": " + std::string(GetParam().says));
  if (keep >= 0) close(keep);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotALineHandedDown,
    ::testing::Values(
        NotALine{"pipe_write_end", PipeWriteEnd, "not open for reading"},
        NotALine{"pipe_read_end", PipeReadEnd, "not open for writing"},
        NotALine{"dev_zero", DevZero, "not a line: a character device that is not a terminal"},
        NotALine{"dev_null", DevNull, "not a line: a character device that is not a terminal"}),
    [](const auto& info) { return std::string(info.param.what); });

// Standard input that is /dev/zero, with no wiring: the line it would be is refused too, and
// the door does not spin reading NULs.
TEST(NotALineOnStandardInput, DevZeroIsRefused) {
  ScratchDir node;
  WriteDoorSysNode(node);
  ChildOptions o;
  o.program = "showdisc";
  o.cwd = node.Path();
  o.stdinPath = "/dev/zero";
  o.env = {"KORVEX_CONSOLE=none", "KORVEX_SCREEN_DUMP=" + node.File("screen.txt"),
           "KORVEX_MACHINE=", "KORVEX_WATCH_DIR=" + node.File("watch"),
           "KORVEX_LOG=" + node.File("door.log")};
  for (int port = 1; port <= 4; ++port)
    o.env.push_back("KORVEX_COM" + std::to_string(port) + "=");
  ChildProcess door(o);
  ASSERT_TRUE(door.Wait(10000));
  EXPECT_EQ(door.ExitCode(), 0);
  const std::string log = node.Read("door.log");
  EXPECT_NE(
      log.find("COM1: cannot use \"stdio\": not a line: a character device that is not a terminal"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("end reason=carrier"), std::string::npos) << log;
}

// A door started with standard input and output closed: what it opens itself never takes their
// numbers, so a line wired to them is refused instead of being its own signal pipe.
TEST(ClosedStandardDescriptors, AreNeverTakenForTheLine) {
  ScratchDir node;
  WriteDoorSysNode(node);
  ChildOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "exec \"$0\" <&- >&-", BinPath("showdisc")};
  o.cwd = node.Path();
  o.env = {"KORVEX_CONSOLE=none",
           "KORVEX_SCREEN_DUMP=" + node.File("screen.txt"),
           "KORVEX_MACHINE=",
           "KORVEX_WATCH_DIR=" + node.File("watch"),
           "KORVEX_LOG=" + node.File("door.log"),
           "KORVEX_COM1=stdio"};
  ChildProcess door(o);
  ASSERT_TRUE(door.Wait(10000));
  EXPECT_EQ(door.ExitCode(), 0);
  const std::string log = node.Read("door.log");
  EXPECT_NE(log.find("COM1: cannot use \"stdio\": Bad file descriptor"), std::string::npos) << log;
  EXPECT_NE(log.find("end reason=carrier"), std::string::npos) << log;
}

// Every descriptor the door opens itself is closed when it runs another program: a door that
// waits for its caller holds its log, its signal pipe and its watch socket then.
TEST(OwnDescriptors, AreAllCloseOnExec) {
  DoorRun door;
  WriteDoorSysNode(door.node);
  door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  door.Start();
  door.AnswerRipWith(kNotRip);
  ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Stderr();
  const std::string proc = "/proc/" + std::to_string(door.Pid());
  int seen = 0;
  for (int fd = 4; fd < 256; ++fd) {
    std::ifstream info(proc + "/fdinfo/" + std::to_string(fd));
    if (!info) continue;
    ++seen;
    std::string line;
    long flags = -1;
    while (std::getline(info, line))
      if (line.rfind("flags:", 0) == 0) flags = std::stol(line.substr(6), nullptr, 8);
    char target[256] = {};
    (void)!readlink((proc + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    EXPECT_NE(flags & O_CLOEXEC, 0)
        << "fd " << fd << " (" << target << ") flags " << std::oct << flags;
  }
  EXPECT_GE(seen, 3) << "the log, the signal pipe and the watch socket at least";
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// Some BBSes start a door with standard input, output and error closed, its caller on a socket
// alone. Nothing the door opens may then take those numbers (its signal pipe would have been
// both, and the door wrote its messages into it and never woke): it serves its caller, keeps
// the three empty, and ends on the caller's key.
TEST(ClosedStandardDescriptors, AreNotTheDoorsOwnFilesAndTheCallerIsServed) {
  DoorRun door;
  WriteDoorSysNode(door.node);
  door.standardClosed = true;
  door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  door.Start();
  door.AnswerRipWith(kNotRip);
  ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received();
  const std::string proc = "/proc/" + std::to_string(door.Pid());
  for (int fd = 0; fd < 3; ++fd) {
    char target[256] = {};
    (void)!readlink((proc + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    EXPECT_EQ(std::string(target), "/dev/null") << "fd " << fd;
  }
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_NE(door.node.Read("door.log").find("end reason=key"), std::string::npos)
      << door.node.Read("door.log");
}

}  // namespace
