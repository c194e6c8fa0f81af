// The built door run from outside in the cases an outside audit found wrong: the status row
// with a time of 1000 minutes or more, RIP answers that came long or late, a raw-line caller's
// CR LF in the chat, a locked speed above 38400 through the FOSSIL driver, a port table the
// driver refuses, a line dead before the door started, and CHAIN.TXT's seconds with a comma.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/ansi_screen.h"

namespace {

const std::string kScreenEnd = "\x1B[21;33f";
const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kF2 = "\x1BOQ";
const std::string kF7 = "\x1B[18~";

void PrepareNode(DoorRun& run, int minutes, const std::vector<std::string>& config) {
  run.node.Write("tavo.bbs", "Encarta 97\r\n");
  run.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", minutes, "GR"));
  run.node.Write("tavo.cfg", ConfigText(config));
}

int RowWith(const std::vector<std::string>& rows, const std::string& text) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].rfind(text, 0) == 0) return static_cast<int>(i) + 1;
  return 0;
}

// 999 minutes and one F7: 1004 minutes, so "1003:5x" after five seconds, fills columns 74 to 80
// at every update, and the sysop's screen above it stays as it was drawn.
TEST(AuditCases, TheStatusRowWithAThousandMinutesScrollsNothing) {
  DoorRun reference;
  PrepareNode(reference, 999, {"BBSTYPE DOORSYS"});
  reference.Start();
  reference.AnswerRipWith(kNotRip);
  ASSERT_TRUE(reference.WaitForCaller(kScreenEnd));
  reference.CallerTypes("k");
  ASSERT_EQ(reference.WaitForExit(), 0);

  DoorRun run;
  PrepareNode(run, 999, {"BBSTYPE DOORSYS"});
  run.Start();
  run.AnswerRipWith(kNotRip);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd));
  run.SysopTypes(kF7);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  run.CallerTypes("k");
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::vector<std::string> rows = run.ScreenRows();
  const std::vector<std::string> drawn = reference.ScreenRows();
  ASSERT_EQ(rows.size(), 25u);
  for (int row = 0; row < 24; ++row)
    EXPECT_EQ(rows[row], drawn[row]) << "row " << row + 1;
  EXPECT_EQ(rows[24].substr(0, 10), "JOHN SMITH");
  EXPECT_EQ(rows[24].substr(73, 6), "1003:5") << rows[24];
}

// The most minutes a drop file can give, and the sysop's F7 on top: the call goes on until the
// caller's key, and the status row keeps to its 80 columns.
TEST(AuditCases, F7OnTheMostMinutesADropFileGivesKeepsTheCall) {
  DoorRun run;
  PrepareNode(run, 32767, {"BBSTYPE DOORSYS", "MAXTIME 32767"});
  run.env.push_back("KORVEX_LOG=" + run.node.File("door.log"));
  run.Start();
  run.AnswerRipWith(kNotRip);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd));
  run.SysopTypes(kF7);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  run.CallerTypes("k");
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::string log = run.node.Read("door.log");
  EXPECT_NE(log.find("end reason=key"), std::string::npos) << log;
  const std::vector<std::string> rows = run.ScreenRows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[24].substr(0, 10), "JOHN SMITH");
  EXPECT_EQ(rows[24].substr(73, 5), "32771") << rows[24];
}

TEST(AuditCases, ATimeOutLeavesTheStatusRowOnTheBottomRow) {
  DoorRun run;
  PrepareNode(run, 0, {"BBSTYPE DOORSYS"});
  run.Start();
  run.AnswerRipWith(kNotRip);
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::vector<std::string> rows = run.ScreenRows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[24].substr(0, 10), "JOHN SMITH");
  EXPECT_EQ(RowWith(rows, "JOHN SMITH"), 25);
}

// A RIP terminal that answers with its version and CR LF at once, and one whose answer comes
// two seconds late: both see the screen, and the door waits for their real key.
TEST(AuditCases, ARipAnswerLongOrLateIsNoKey) {
  for (const int lateMs : {0, 2000}) {
    SCOPED_TRACE(lateMs);
    DoorRun run;
    PrepareNode(run, 60, {"BBSTYPE DOORSYS"});
    run.Start();
    ASSERT_TRUE(run.WaitForCaller("\x1B[!"));
    std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
    run.CallerTypes("RIPSCRIP015400\r\n");
    ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << run.Received();
    EXPECT_EQ(run.WaitForExit(1500), -1) << "the answer ended the door";
    run.CallerTypes("k");
    EXPECT_EQ(run.WaitForExit(), 0);
  }
}

TEST(AuditCases, ARawLineCallersCrLfInTheChatGivesSingleSpacedRows) {
  DoorRun run;
  PrepareNode(run, 60, {"BBSTYPE DOORSYS"});
  run.Start();
  run.AnswerRipWith(kNotRip);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd));
  run.SysopTypes(kF2);
  ASSERT_TRUE(run.WaitForCaller("[ESC] to exit."));
  run.CallerTypes("hello\r\nworld\r\n");
  ASSERT_TRUE(run.WaitForCaller("world\r\n")) << run.Received();
  run.WaitForCaller("the rest of the new line", 300);
  AnsiScreen screen;
  screen.Feed(run.Received());
  EXPECT_NE(screen.Row(19).find("hello"), std::string::npos) << screen.Row(19);
  EXPECT_NE(screen.Row(20).find("world"), std::string::npos) << screen.Row(20);
  EXPECT_EQ(screen.Row(21).find("world"), std::string::npos);
  EXPECT_EQ(run.Received().find("\r\n\n"), std::string::npos) << "no line feed of its own";
  run.CallerTypes("\x1B");
  EXPECT_EQ(run.WaitForExit(), 0);
}

// LOCKBAUD 115200 through the FOSSIL driver sets a serial device (a pty here) to 115200, not to
// the 1200 bps whose code function 00h would reuse.
TEST(AuditCases, FossilWithALockedSpeedAbove38400SetsItExactly) {
  PtyPair pty = MakePty();
  DoorRun run;
  run.withCaller = false;
  PrepareNode(run, 60, {"BBSTYPE DOORSYS", "FOSSIL", "LOCKBAUD 115200"});
  run.env = {"KORVEX_COM1=" + pty.slavePath};
  run.Start();
  std::string got;
  for (int i = 0; i < 100 && got.find(kScreenEnd) == std::string::npos; ++i)
    got += ReadFor(pty.master.get(), 100);
  ASSERT_NE(got.find(kScreenEnd), std::string::npos) << got;
  termios t{};
  Fd probe(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_EQ(tcgetattr(probe.get(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  WriteAll(pty.master.get(), "k");
  EXPECT_EQ(run.WaitForExit(), 0);
}

// PORT1 with IRQ 16: the internal driver refuses the open, and the door ends at its first
// output with the carrier message instead of running on silent.
TEST(AuditCases, APortTheDriverRefusesEndsTheDoorAtItsFirstOutput) {
  DoorRun run;
  PrepareNode(run, 60, {"BBSTYPE DOORSYS", "PORT1 3F8 16"});
  run.Start();
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::vector<std::string> rows = run.ScreenRows();
  EXPECT_GT(RowWith(rows, "Carrier Dropped, returning to BBS."), 0);
  EXPECT_EQ(RowWith(rows, "Checking for RIP"), 0);
  EXPECT_EQ(run.Received(), "");
}

// The caller hung up before the door started: the carrier message, and no RIP check before it.
TEST(AuditCases, ALineDeadAtStartUpIsNoticedBeforeTheRipCheck) {
  DoorRun run;
  PrepareNode(run, 60, {"BBSTYPE DOORSYS"});
  run.Start();
  run.HangUp();
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::vector<std::string> rows = run.ScreenRows();
  EXPECT_GT(RowWith(rows, "Carrier Dropped, returning to BBS."), 0);
  EXPECT_EQ(RowWith(rows, "Checking for RIP"), 0);
}

TEST(AuditCases, ChainTxtSecondsWithADecimalCommaGiveTheMinutes) {
  std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/dropfiles/CHAIN.TXT",
                   std::ios::binary);
  std::string chain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Line 16 is the seconds left.
  size_t at = 0;
  for (int line = 1; line < 16; ++line)
    at = chain.find('\n', at) + 1;
  chain.replace(at, chain.find('\r', at) - at, "3600,00");
  DoorRun run;
  run.node.Write("tavo.bbs", "Encarta 97\r\n");
  run.node.Write("tavo.cfg", ConfigText({"BBSTYPE WWIV"}));
  run.node.Write("chain.txt", chain);
  run.Start();
  run.AnswerRipWith(kNotRip);
  ASSERT_TRUE(run.WaitForCaller(kScreenEnd)) << run.Received();
  run.CallerTypes("k");
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::string status = run.ScreenRows().at(24);
  EXPECT_TRUE(status.substr(73, 5) == "60:00" || status.substr(73, 4) == "59:5") << status;
}

}  // namespace
