// showdisc started as the BBSes that hand over their caller's socket start it: DOOR32.SYS with
// the socket's number, the drop file's path and the socket on the command line (/D, /H), and a
// door that connects to its BBS (connect:HOST:PORT).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/host/clock.h"
#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"

namespace {

const std::string E = "\x1B";
const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = E + "[21;33f";
const std::string kCarrierLost = "Carrier Dropped, returning to BBS.";

bool ScreenHas(const DoorRun& run, const std::string& text) {
  for (const std::string& row : run.ScreenRows())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// A node whose BBS writes DOOR32.SYS and hands the caller's socket down as descriptor 3, naming
// it in the file; no KORVEX_COMn.
class Door32Run : public ::testing::Test {
 protected:
  void SetUp() override {
    door.node.Write("tavo.bbs", "Encarta 97\r\n");
    door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOOR32", "BBSNAME Test Board"}));
    door.wirePorts = false;
    door.env.push_back("KORVEX_LOG=" + door.node.File("door.log"));
  }
  DoorRun door;
};

TEST_F(Door32Run, TheCallerOnTheNamedSocketGetsTheScreenAndAKeyEndsTheDoor) {
  door.node.Write("DOOR32.SYS", Door32Text(2, 3, "marta quill", "mq", 42, 1, 4));
  door.Start();
  door.AnswerRipWith(kNotRip);
  ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received();
  // The ANSI caller's start-up colour: the status background, right after the probe.
  EXPECT_NE(door.Received().find(E + "[!\r\n" + E + "[44m"), std::string::npos);
  EXPECT_NE(door.Received().find("Test Board"), std::string::npos);
  door.CallerTypes("x");
  ASSERT_EQ(door.WaitForExit(), 0) << door.Stderr();
  const std::string status = door.ScreenRows().at(24);
  EXPECT_EQ(status.substr(0, 11), "MARTA QUILL") << status;
  EXPECT_NE(status.find("Door Game - Node 4"), std::string::npos) << status;
  // The minutes of line 9, counting down from the start of the call.
  EXPECT_TRUE(status.find("42:00") != std::string::npos || status.find("41:5") != std::string::npos)
      << status;
  const std::string log = door.node.Read("door.log");
  EXPECT_NE(log.find("start board=DOOR32"), std::string::npos) << log;
  EXPECT_NE(log.find("line=fd:3 port=COM1"), std::string::npos) << log;
  EXPECT_NE(log.find("end reason=key from=caller status=0"), std::string::npos) << log;
}

TEST_F(Door32Run, ARipEmulationSkipsTheProbe) {
  door.node.Write("DOOR32.SYS", Door32Text(2, 3, "marta quill", "", 42, 3, 1));
  door.Start();
  ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received();
  EXPECT_EQ(door.Received().find(E + "[!"), std::string::npos) << "no RIP query";
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_NE(door.node.Read("door.log").find("rip from the drop file"), std::string::npos);
}

TEST_F(Door32Run, TheSysopsWiringWins) {
  // The file names descriptor 9, which the door does not have; KORVEX_COM1 says fd:3.
  door.node.Write("DOOR32.SYS", Door32Text(2, 9, "marta quill", "", 42, 1, 1));
  door.env.push_back("KORVEX_COM1=fd:3");
  door.Start();
  door.AnswerRipWith(kNotRip);
  ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received();
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST_F(Door32Run, ASocketThatIsNotThereIsACarrierLossWithALogLine) {
  door.node.Write("DOOR32.SYS", Door32Text(2, 987, "marta quill", "", 42, 1, 1));
  door.Start();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Stderr();
  EXPECT_TRUE(ScreenHas(door, kCarrierLost));
  EXPECT_TRUE(ScreenHas(door, "COM1: cannot use \"fd:987\": Bad file descriptor"));
  EXPECT_EQ(door.Received(), "");  // nothing went down the real socket
  const std::string log = door.node.Read("door.log");
  EXPECT_NE(log.find("COM1: cannot use \"fd:987\": Bad file descriptor"), std::string::npos) << log;
  EXPECT_NE(log.find("end reason=carrier"), std::string::npos) << log;
}

TEST_F(Door32Run, CommTypeZeroIsALocalRun) {
  door.node.Write("DOOR32.SYS", Door32Text(0, 3, "marta quill", "", 42, 1, 1));
  door.Start();
  door.SysopTypes("\r");
  ASSERT_EQ(door.WaitForExit(), 0) << door.Stderr();
  EXPECT_EQ(door.Received(), "");  // a local call sends nothing down the line
  EXPECT_EQ(door.ScreenRows().at(24).substr(0, 11), "MARTA QUILL");
  EXPECT_NE(door.node.Read("door.log").find("line=local"), std::string::npos);
}

struct NamedLineCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> env;
};

// WWIV on Linux writes comm type 0 with the caller's socket on line 2: the line the door is
// started with is the call's.
TEST_F(Door32Run, CommTypeZeroWithALineNamedAtTheStartIsACallOnThatLine) {
  for (const NamedLineCase& c : {NamedLineCase{"/H3", {"/H3"}, {}},
                                 NamedLineCase{"KORVEX_COM1=fd:3", {}, {"KORVEX_COM1=fd:3"}}}) {
    SCOPED_TRACE(c.what);
    DoorRun run;
    run.node.Write("tavo.bbs", "Encarta 97\r\n");
    run.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOOR32", "BBSNAME Test Board"}));
    run.node.Write("DOOR32.SYS", Door32Text(0, 3, "marta quill", "", 42, 1, 6));
    run.wirePorts = false;
    run.args = c.args;
    run.env = c.env;
    run.env.push_back("KORVEX_LOG=" + run.node.File("door.log"));
    run.Start();
    run.AnswerRipWith(kNotRip);
    ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << run.Received();
    run.CallerTypes("x");
    ASSERT_EQ(run.WaitForExit(), 0) << run.Stderr();
    const std::string log = run.node.Read("door.log");
    EXPECT_NE(log.find("line=fd:3 port=COM1"), std::string::npos) << log;
    EXPECT_NE(log.find("end reason=key from=caller"), std::string::npos) << log;
  }
}

// /D and /H: what WWIV's %C, ENiGMA's {dropFilePath} and the socket placeholders give.
class DropSwitchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    door.node.Write("tavo.bbs", "Encarta 97\r\n");
    door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS"}));
  }
  void RunToKey() {
    door.Start();
    door.AnswerRipWith(kNotRip);
    ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received() << door.Stderr();
    door.CallerTypes("x");
    ASSERT_EQ(door.WaitForExit(), 0) << door.Stderr();
  }
  DoorRun door;
};

TEST_F(DropSwitchRun, DWithAFileReadsThatFile) {
  std::filesystem::create_directories(door.node.File("Some/Dir"));
  door.node.Write("Some/Dir/door.sys", DoorSysText(1, "Ida Lind", 30, "GR"));
  door.node.Write("DOOR.SYS", DoorSysText(1, "Wrong Caller", 30, "GR"));
  door.args = {"/D" + door.node.File("Some/Dir/door.sys")};
  RunToKey();
  EXPECT_EQ(door.ScreenRows().at(24).substr(0, 8), "IDA LIND");
}

TEST_F(DropSwitchRun, DWithADirectoryWorksLikeP) {
  std::filesystem::create_directories(door.node.File("Node7"));
  door.node.Write("Node7/Door.Sys", DoorSysText(1, "Ida Lind", 30, "GR"));
  door.args = {"/D" + door.node.File("Node7"), "/N7"};
  RunToKey();
  EXPECT_EQ(door.ScreenRows().at(24).substr(0, 8), "IDA LIND");
}

TEST_F(DropSwitchRun, HThreeWithDoorSysComOneAndNoWiringUsesDescriptorThree) {
  door.node.Write("DOOR.SYS", DoorSysText(1, "Ida Lind", 30, "GR"));
  door.wirePorts = false;
  door.args = {"/H3"};
  RunToKey();
  EXPECT_EQ(door.ScreenRows().at(24).substr(0, 8), "IDA LIND");
}

TEST_F(DropSwitchRun, HNamesTheSocketForThePortTheDropFileOpens) {
  // DOOR.SYS says COM2: /H wires COM2, the port the door opens.
  door.node.Write("DOOR.SYS", DoorSysText(2, "Ida Lind", 30, "GR"));
  door.wirePorts = false;
  door.args = {"/H3"};
  door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  RunToKey();
  EXPECT_NE(door.node.Read("door.log").find("line=fd:3 port=COM2"), std::string::npos);
}

// A door that connects to its BBS, as ENiGMA's socket mode has it: the test listens. (The
// ten-second bound on a connection nobody answers is the connector's, tried on the test's clock
// with the connector; an unanswered connection ends the door as a refused one does.)
class ConnectRun : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    door.node.Write("tavo.bbs", "Encarta 97\r\n");
    door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME Test Board"}));
    door.node.Write("DOOR.SYS", DoorSysText(1, "Ida Lind", 30, "GR"));
    door.withCaller = false;
    door.env.push_back("KORVEX_LOG=" + door.node.File("door.log"));
  }
  // Waits up to the bound for `what` from the door on the BBS's end.
  static bool ReadUntil(int fd, std::string& got, const std::string& what, int boundMs) {
    const uint64_t end = pc::MonotonicMs() + static_cast<uint64_t>(boundMs);
    while (got.find(what) == std::string::npos && pc::MonotonicMs() < end)
      got += ReadFor(fd, 50);
    return got.find(what) != std::string::npos;
  }
  DoorRun door;
};

TEST_F(ConnectRun, TheDoorConnectsAndTheCallerGetsTheScreen) {
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port);
  ASSERT_GE(listener.get(), 0);
  door.env.push_back("KORVEX_COM1=connect:127.0.0.1:" + std::to_string(port));
  door.Start();
  Fd bbs = AcceptWithin(listener.get(), 15000);
  ASSERT_GE(bbs.get(), 0) << door.Stderr();
  std::string got;
  ASSERT_TRUE(ReadUntil(bbs.get(), got, E + "[!", 15000)) << got;
  WriteAll(bbs.get(), kNotRip);
  ASSERT_TRUE(ReadUntil(bbs.get(), got, kScreenEnd, 15000)) << got;
  EXPECT_NE(got.find("Test Board"), std::string::npos);
  EXPECT_EQ(got.find("\xFF\xFB"), std::string::npos) << "raw: no telnet negotiation";
  WriteAll(bbs.get(), "x");
  EXPECT_EQ(door.WaitForExit(), 0) << door.Stderr();
  EXPECT_NE(door.node.Read("door.log").find("line=connect:127.0.0.1:" + std::to_string(port)),
            std::string::npos);
}

TEST_F(ConnectRun, NothingListeningIsTheCarrierMessage) {
  const int port = FreeLoopbackPort();
  door.env.push_back("KORVEX_COM1=connect:127.0.0.1:" + std::to_string(port));
  door.Start();
  ASSERT_EQ(door.WaitForExit(15000), 0) << door.Stderr();
  EXPECT_TRUE(ScreenHas(door, kCarrierLost));
  const std::string log = door.node.Read("door.log");
  EXPECT_NE(log.find("COM1: cannot connect to 127.0.0.1:" + std::to_string(port) +
                     ": Connection refused"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("end reason=carrier"), std::string::npos) << log;
}

TEST_F(ConnectRun, ASignalEndsTheWaitForTheConnection) {
  int port = 0;
  Fd listener = ListenLoopback("127.0.0.1", port, 0);
  ASSERT_GE(listener.get(), 0);
  Fd filler = ConnectLoopback("127.0.0.1", port);
  ASSERT_GE(filler.get(), 0);
  door.env.push_back("KORVEX_COM1=connect:127.0.0.1:" + std::to_string(port));
  door.Start();
  // Until the door is waiting: its start line is in the log once the port is open.
  for (int i = 0; i < 500 && door.node.Read("door.log").find("start ") == std::string::npos; ++i)
    usleep(10000);
  door.Signal(SIGTERM);
  EXPECT_EQ(door.WaitForExit(5000), 143);
  EXPECT_NE(door.node.Read("door.log").find("end reason=signal"), std::string::npos);
}

}  // namespace
