// The door's log, as a sysop reads it after a night of calls: one start and one end line per
// run, with the reason and the exit status, whichever way the run ended, and lines of several
// nodes appended to one file never mixed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/integration/door_run.h"
#include "tests/support/log_entries.h"

namespace {

// Its length matters here: ANormalEnd counts these 14 bytes in the log's received= figure.
const std::string kNotRip = "xRIPxxxxxxxxxx";
const std::string kScreenEnd = "\x1B[21;33f";

// Every line: local time with milliseconds and offset, node, process id, then the event.
using Entry = LogEntry;
std::vector<Entry> ReadLog(const std::string& text) {
  return ReadLogEntries(text);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  // compare() cuts the range at the end of `s`, so a text shorter than the prefix simply does not
  // match: "end" does not start with "end ".
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Each test sets up the node's files and `env` first, starts the door, ends it one way, and reads
// the log only after WaitForExit, when the end line has been written.
class DoorLog : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDoorSysNode(door.node);
    door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  }
  // A failed ASSERT in here leaves only this helper; the test that called it carries on and fails
  // further down as well.
  void StartToScreen() {
    door.Start();
    door.AnswerRipWith(kNotRip);
    ASSERT_TRUE(door.WaitForCaller(kScreenEnd)) << door.Received();
  }
  std::vector<Entry> Log() const { return ReadLog(door.node.Read("door.log")); }
  // The run's start and end lines: exactly one of each, the start first.
  void ExpectStartAndEnd(const std::string& start, const std::string& end) {
    // Both arguments are prefixes, so a test can leave out the parts that vary, such as the
    // seconds and byte counts.
    const std::vector<Entry> log = Log();
    int starts = 0, ends = 0;
    for (const Entry& e : log) {
      // Pid() still answers after the door has ended, because DoorRun keeps its child object.
      EXPECT_EQ(e.pid, door.Pid());
      if (StartsWith(e.text, "start ")) {
        ++starts;
        // Counts of one each would not show the order; an end line already seen at this point
        // does.
        EXPECT_EQ(ends, 0) << "the end came before the start";
        EXPECT_TRUE(StartsWith(e.text, start)) << e.text;
      }
      if (StartsWith(e.text, "end ")) {
        ++ends;
        EXPECT_TRUE(StartsWith(e.text, end)) << e.text;
      }
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
  }
  DoorRun door;
};

TEST_F(DoorLog, ANormalEnd) {
  StartToScreen();
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  ExpectStartAndEnd(
      "start board=DOORSYS drop=\"DOOR.SYS\" caller=\"JOHN SMITH\" line=fd:3 port=COM1 "
      "speed=38400",
      "end reason=key from=caller status=0 seconds=");
  const std::vector<Entry> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(StartsWith(log[1].text, "watch: the local screen is offered on ")) << log[1].text;
  EXPECT_EQ(log[2].text, "rip not detected");
  EXPECT_EQ(log[3].node, 1);
  // The whole screen went out, and the RIP answer and the key came in.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log[3].text, m, std::regex(R"(sent=(\d+) received=(\d+)$)")));
  EXPECT_EQ(std::stoul(m[1]), DoorBytesOf(door.Received()).size());
  EXPECT_EQ(std::stoul(m[2]), kNotRip.size() + 1);
}

TEST_F(DoorLog, AHangUp) {
  StartToScreen();
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(), 0);
  ExpectStartAndEnd("start board=DOORSYS", "end reason=carrier status=0");
}

TEST_F(DoorLog, AnErrorStop) {
  door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS"}));
  // SetUp wrote this file. With it gone the start line still appears, marked "(not read)", and the
  // error stop exits with 0, unlike a run-time error.
  unlink(door.node.File("DOOR.SYS").c_str());
  door.Start();
  EXPECT_EQ(door.WaitForExit(), 0);
  ExpectStartAndEnd("start board=DOORSYS drop=\"DOOR.SYS\" (not read)",
                    "end reason=error-stop detail=\"Cannot load DOOR.SYS\" status=0");
}

TEST_F(DoorLog, AnErrorStopInTheConfigurationAfterItsLogLine) {
  door.env.clear();
  door.node.Write("tavo.cfg", ConfigText({"LOGFILE " + door.node.File("door.log"), "STATUS x"}));
  door.Start();
  EXPECT_EQ(door.WaitForExit(), 0);
  ExpectStartAndEnd("start board=LOCAL",
                    "end reason=error-stop detail=\"Invalid parameter: STATUS \\\"x\\\" on line 2 "
                    "of tavo.cfg\"");
}

struct NodeFourCase {
  const char* what;
  bool logFile;  // LOGFILE in tavo.cfg rather than KORVEX_LOG
};

// A bad tavo.cfg stops the door before the drop file is read: its lines, and a warning of the
// machine's own from before the door started (a KORVEX_TRACE word it does not know), name the
// node of the command line.
TEST_F(DoorLog, EveryLineOfARunOnNodeFourSaysNodeFourFromTheFirst) {
  for (const NodeFourCase c : {NodeFourCase{"KORVEX_LOG", false}, NodeFourCase{"LOGFILE", true}}) {
    SCOPED_TRACE(c.what);
    DoorRun run;
    WriteDoorSysNode(run.node);
    const std::string logLine = c.logFile ? "LOGFILE " + run.node.File("door.log") : "; no log";
    run.node.Write("tavo.cfg", ConfigText({logLine, "BBSTYPE NOSUCHBBS"}));
    run.args = {"/N4"};
    run.env = {"KORVEX_TRACE=nosuchtrace"};
    if (!c.logFile) run.env.push_back("KORVEX_LOG=" + run.node.File("door.log"));
    run.Start();
    EXPECT_EQ(run.WaitForExit(), 0);
    const std::vector<Entry> log = ReadLog(run.node.Read("door.log"));
    ASSERT_EQ(log.size(), 3u) << run.node.Read("door.log");
    EXPECT_EQ(log[0].text, "KORVEX_TRACE: \"nosuchtrace\" is no kind of trace (port, keys, line)");
    EXPECT_TRUE(StartsWith(log[1].text, "start board=")) << log[1].text;
    EXPECT_TRUE(StartsWith(log[2].text,
                           "end reason=error-stop detail=\"Invalid parameter: BBSTYPE "
                           "\\\"NOSUCHBBS\\\" on line 2 of tavo.cfg\""))
        << log[2].text;
    for (const Entry& e : log)
      EXPECT_EQ(e.node, 4) << e.text;
  }
}

TEST_F(DoorLog, ACallerKnownByOneWordHasNoBlankAfterIt) {
  door.node.Write("DOOR.SYS", DoorSysText(1, "Sparky", 60, "GR"));
  StartToScreen();
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  ExpectStartAndEnd("start board=DOORSYS drop=\"DOOR.SYS\" caller=\"SPARKY\" line=fd:3",
                    "end reason=key");
}

TEST_F(DoorLog, ARunTimeError) {
  // The door gets as far as the RIP query without this file, so the test answers it but does not
  // wait for a screen.
  unlink(door.node.File("tavo.bbs").c_str());
  door.Start();
  door.AnswerRipWith(kNotRip);
  EXPECT_EQ(door.WaitForExit(), 2);
  ExpectStartAndEnd("start board=DOORSYS",
                    "end reason=run-time-error detail=\"Runtime error 2: cannot open tavo.bbs "
                    "(file not found)\" status=2");
}

TEST_F(DoorLog, ASignal) {
  StartToScreen();
  door.Signal(SIGTERM);
  // The shell's convention for death by signal: 128 + 15 = 143.
  EXPECT_EQ(door.WaitForExit(), 128 + SIGTERM);
  ExpectStartAndEnd("start board=DOORSYS", "end reason=signal detail=\"SIGTERM\" status=143");
}

TEST_F(DoorLog, TheSysopsKeysF10AndTheEndOfAChat) {
  struct Case {
    const char* keys;
    const char* end;
  };
  // The keys are raw terminal bytes: ESC [21~ is F10, and ESC O Q is F2, which opens the chat that
  // the last ESC ends.
  for (const Case c : {Case{"\x1B[21~", "end reason=F10 status=0"},
                       Case{"\x1BOQ\x1B", "end reason=end-of-chat status=0"},
                       Case{"q", "end reason=key from=sysop status=0"}}) {
    SCOPED_TRACE(c.end);
    // A new run for each case, with its own node directory and log; the fixture's `door` is never
    // started here.
    DoorRun run;
    WriteDoorSysNode(run.node);
    run.env = {"KORVEX_LOG=" + run.node.File("door.log")};
    run.Start();
    run.AnswerRipWith(kNotRip);
    ASSERT_TRUE(run.WaitForCaller(kScreenEnd));
    run.SysopTypes(c.keys);
    EXPECT_EQ(run.WaitForExit(), 0);
    const std::vector<Entry> log = ReadLog(run.node.Read("door.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(StartsWith(log.back().text, c.end)) << log.back().text;
  }
}

TEST_F(DoorLog, TheConfigurationNamesTheLogAndTheEnvironmentOverridesIt) {
  // First half: LOGFILE alone, with no KORVEX_LOG to compete with it.
  door.env.clear();
  door.node.Write("tavo.cfg",
                  ConfigText({"BBSTYPE DOORSYS", "LOGFILE " + door.node.File("configured.log")}));
  StartToScreen();
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(ReadLog(door.node.Read("configured.log")).size(), 4u);

  DoorRun other;
  other.node.Write("tavo.bbs", "Encarta 97\r\n");
  other.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  other.node.Write("tavo.cfg",
                   ConfigText({"BBSTYPE DOORSYS", "LOGFILE " + other.node.File("configured.log")}));
  // Second half: both are given, the environment wins, and the configured file is not even
  // created.
  other.env = {"KORVEX_LOG=" + other.node.File("door.log")};
  other.Start();
  other.AnswerRipWith(kNotRip);
  ASSERT_TRUE(other.WaitForCaller(kScreenEnd));
  other.CallerTypes("x");
  EXPECT_EQ(other.WaitForExit(), 0);
  EXPECT_FALSE(other.node.Exists("configured.log"));
  EXPECT_EQ(ReadLog(other.node.Read("door.log")).size(), 4u);
}

TEST_F(DoorLog, ALogThatCannotBeOpenedIsReportedOnceAndTheDoorGoesOn) {
  door.env = {"KORVEX_LOG=" + door.node.File("no-such-directory/door.log")};
  StartToScreen();
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  const std::string stderrText = door.Stderr();
  const std::string said = "Cannot open the log " + door.node.File("no-such-directory/door.log");
  EXPECT_NE(stderrText.find(said), std::string::npos) << stderrText;
  // Looks for a second copy from one character past the first. If there was none, npos + 1 wraps
  // to 0 and the search again finds nothing, so only the check above fails.
  EXPECT_EQ(stderrText.find(said, stderrText.find(said) + 1), std::string::npos) << "told twice";
  EXPECT_EQ(door.Received().find("Cannot open"), std::string::npos);
}

// The caller's name is code page 437 text from the drop file: in the log it is UTF-8, so its
// bytes 80h to 9Fh are the letters they stand for (9Bh is a cent sign, not a CSI), and its
// control bytes are written as their codes.
TEST_F(DoorLog, TheCallersNameIsWrittenAsUtf8Text) {
  door.node.Write("DOOR.SYS", DoorSysText(1,
                                          "JOHN\x9B"
                                          "31m SM\x1B"
                                          "ITH\x80",
                                          60, "GR"));
  StartToScreen();
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  const std::vector<Entry> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].text.find("caller=\"JOHN\xC2\xA2"
                             "31M SM\\x1BITH\xC3\x87\""),
            std::string::npos)
      << log[0].text;
}

// A log on a full disk (/dev/full) loses its lines; the sysop is told once, and the door goes on.
TEST_F(DoorLog, ALogThatCannotBeWrittenIsReportedOnce) {
  door.env = {"KORVEX_LOG=/dev/full"};
  StartToScreen();
  door.CallerTypes("x");
  EXPECT_EQ(door.WaitForExit(), 0);
  const std::string said = door.Stderr();
  const std::string told = "Cannot write the log /dev/full: No space left on device";
  const size_t first = said.find(told);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(told, first + 1), std::string::npos) << "told twice: " << said;
  EXPECT_EQ(door.Received().find("Cannot write"), std::string::npos);
}

TEST(DoorLogNodes, TwoDoorsAppendingAtOnceLeaveWholeLines) {
  ScratchDir shared;
  const std::string log = shared.File("doors.log");
  // DoorRun owns raw descriptors and a unique_ptr and cannot be copied or moved, so the vector
  // holds pointers.
  std::vector<std::unique_ptr<DoorRun>> runs;
  for (int node = 1; node <= 2; ++node) {
    auto run = std::make_unique<DoorRun>();
    WriteDoorSysNode(run->node);
    run->args = {"/N" + std::to_string(node)};
    run->env = {"KORVEX_LOG=" + log};
    runs.push_back(std::move(run));
  }
  // Each step is done for both doors before the next begins, so the two runs overlap and write to
  // the log in the same period.
  for (auto& run : runs)
    run->Start();
  for (auto& run : runs) {
    run->AnswerRipWith(kNotRip);
    ASSERT_TRUE(run->WaitForCaller(kScreenEnd));
  }
  for (auto& run : runs)
    run->CallerTypes("x");
  for (auto& run : runs)
    EXPECT_EQ(run->WaitForExit(), 0);
  const std::vector<Entry> entries = ReadLog(shared.Read("doors.log"));
  // Two doors with four lines each.
  ASSERT_EQ(entries.size(), 8u);
  for (int node = 1; node <= 2; ++node) {
    int lines = 0;
    for (const Entry& e : entries) {
      // Lines are sorted out by process id first, so the node number can be checked on its own.
      if (e.pid != runs[node - 1]->Pid()) continue;
      ++lines;
      EXPECT_EQ(e.node, node);
    }
    EXPECT_EQ(lines, 4);
  }
}

}  // namespace
