// The caller's character set as a BBS and a caller meet it: showdisc started on a node, the
// caller on a socketpair or dialling the door's telnet listener, and what the caller receives
// compared byte for byte with what the door sends a CP437 caller.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/codec/charset.h"
#include "pc/codec/charset_choice.h"
#include "pc/codec/cp437.h"
#include "pc/codec/telnet.h"
#include "tests/integration/door_run.h"
#include "tests/integration/telnet_caller.h"
#include "tests/pc/line_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/hex.h"
#include "tests/support/log_entries.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace pc::telnet;

const std::string kNotRip = "xxxxxxxxxxxxxx";  // fourteen characters end the RIP wait at once
const std::string kScreenEnd = "\x1B[21;33f";

// What one run of the door on a socketpair sent its caller up to its wait for a key, and its
// log. `ripAnswer` empty: the caller never answers anything.
struct DoorCall {
  std::string received;
  std::vector<std::string> log;
  std::vector<std::string> screen;
  int exitCode = -1;
};
DoorCall RunDoor(const std::vector<std::string>& configLines,
                 const std::vector<std::string>& env = {}, const std::string& ripAnswer = kNotRip) {
  DoorRun door;
  WriteDoorSysNode(door.node);
  std::vector<std::string> config = {"BBSTYPE DOORSYS"};
  config.insert(config.end(), configLines.begin(), configLines.end());
  door.node.Write("tavo.cfg", ConfigText(config));
  door.env = env;
  door.env.push_back("KORVEX_LOG=" + door.node.File("door.log"));
  door.Start();
  if (!ripAnswer.empty()) door.AnswerRipWith(ripAnswer);
  DoorCall run;
  if (!door.WaitForCaller(kScreenEnd)) {
    ADD_FAILURE() << "no screen: " << door.Received();
    return run;
  }
  run.received = door.Received();
  door.CallerTypes("x");
  run.exitCode = door.WaitForExit();
  run.log = LogTexts(door.node.Read("door.log"));
  run.screen = door.ScreenRows();
  return run;
}

std::string LogLineStarting(const std::vector<std::string>& log, const std::string& start) {
  for (const std::string& line : log)
    if (line.compare(0, start.size(), start) == 0) return line;
  return "";
}

TEST(CharsetDoor, Utf8IsTheCp437StreamWithEachHighByteAndClearTranslated) {
  const DoorCall cp437 = RunDoor({});
  const DoorCall utf8 = RunDoor({"CHARSET UTF8"});
  ASSERT_NE(cp437.received.find("\x1B[2J\x1B[H\x1B[2J\x1B[H"), std::string::npos);
  ASSERT_NE(cp437.received.find('\xDB'), std::string::npos);
  EXPECT_EQ(utf8.received, HighBytesAsUtf8(cp437.received));
  EXPECT_NE(utf8.received.find("\x1B[2J\x1B[H\x1B[2J\x1B[H"), std::string::npos);
  EXPECT_NE(utf8.received.find("█▀▀▀"), std::string::npos);
  EXPECT_EQ(utf8.exitCode, 0);
  EXPECT_EQ(LogLineStarting(utf8.log, "charset"), "charset utf8");
  // The log counts what the door sent and took, as a CP437 caller's run does.
  EXPECT_EQ(
      LogLineStarting(utf8.log, "end").substr(LogLineStarting(utf8.log, "end").find("sent=")),
      LogLineStarting(cp437.log, "end").substr(LogLineStarting(cp437.log, "end").find("sent=")));
}

// Nothing said, CHARSET CP437, or KORVEX_CHARSET=CP437 over a UTF8 in the file: the door's own
// bytes, a cursor home after each clear, and no word of a character set in the log.
TEST(CharsetDoor, Cp437IsTheDoorsBytesWithAHomeAfterEachClear) {
  const DoorCall plain = RunDoor({});
  ASSERT_FALSE(plain.received.empty());
  EXPECT_EQ(plain.received.find("\x1B[6n"), std::string::npos) << "no probe";
  size_t clears = 0, homes = 0;
  for (size_t at = plain.received.find("\x1B[2J"); at != std::string::npos;
       at = plain.received.find("\x1B[2J", at + 1)) {
    ++clears;
    homes += plain.received.compare(at + 4, 3, "\x1B[H") == 0;
  }
  EXPECT_EQ(clears, 2u);
  EXPECT_EQ(homes, clears);
  EXPECT_NE(plain.received.find('\xDB'), std::string::npos) << "CP437 bytes as they are";
  EXPECT_EQ(LogLineStarting(plain.log, "charset"), "");
  EXPECT_EQ(RunDoor({"CHARSET CP437"}).received, plain.received);
  EXPECT_EQ(RunDoor({"charset cp437"}).received, plain.received);
  EXPECT_EQ(RunDoor({"CHARSET UTF8"}, {"KORVEX_CHARSET=CP437"}).received, plain.received);
}

TEST(CharsetDoor, TheEnvironmentOverridesTheFileForOneRun) {
  const DoorCall cp437 = RunDoor({});
  EXPECT_EQ(RunDoor({"CHARSET CP437"}, {"KORVEX_CHARSET=utf8"}).received,
            HighBytesAsUtf8(cp437.received));
  // A word that names no character set is told, and the file's choice stands.
  const DoorCall mistaken = RunDoor({"CHARSET UTF8"}, {"KORVEX_CHARSET=latin1"});
  EXPECT_EQ(mistaken.received, HighBytesAsUtf8(cp437.received));
  EXPECT_EQ(LogLineStarting(mistaken.log, "KORVEX_CHARSET"),
            "KORVEX_CHARSET: \"latin1\" is no character set (CP437, UTF8, AUTO)");
}

// The spellings a sysop types, in the file and in the environment.
TEST(CharsetDoor, EverySpellingOfUtf8AndCp437IsTaken) {
  const DoorCall cp437 = RunDoor({});
  const std::string utf8 = HighBytesAsUtf8(cp437.received);
  EXPECT_EQ(RunDoor({"CHARSET UTF-8"}).received, utf8);
  EXPECT_EQ(RunDoor({"CHARSET AUTO"}, {"KORVEX_CHARSET=utf-8"}).received, utf8);
  EXPECT_EQ(RunDoor({"CHARSET IBM437"}).received, cp437.received);
  EXPECT_EQ(RunDoor({"CHARSET UTF-8"}, {"KORVEX_CHARSET=Cp-437"}).received, cp437.received);
}

// The stop names the keyword, the value and the line, on the local screen and in the log; the
// caller still gets nothing.
TEST(CharsetDoor, AnUnknownWordInTheFileStopsTheDoorAndIsNamed) {
  DoorRun door;
  WriteDoorSysNode(door.node);
  door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "CHARSET Latin1"}));
  door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  door.Start();
  EXPECT_EQ(door.WaitForExit(15000), 0);
  EXPECT_EQ(door.Received(), "") << "the port was never opened";
  const std::string told = "Invalid parameter: CHARSET \"Latin1\" on line 2 of tavo.cfg";
  bool shown = false;
  for (const std::string& row : door.ScreenRows())
    shown |= row.find("ERROR: " + told) != std::string::npos;
  EXPECT_TRUE(shown) << door.Snapshot();
  const std::string end = LogLineStarting(LogTexts(door.node.Read("door.log")), "end");
  EXPECT_NE(
      end.find("reason=error-stop detail=\"Invalid parameter: CHARSET \\\"Latin1\\\" on line 2 "
               "of tavo.cfg\""),
      std::string::npos)
      << end;
}

// A caller that answers nothing, not even the cursor probe: the probe, then exactly the bytes
// of today. The door decides when its RIP check has waited anyway, and says so.
TEST(CharsetDoor, AutoWithASilentCallerIsCp437) {
  const DoorCall today = RunDoor({}, {}, "");
  const DoorCall silent = RunDoor({"CHARSET AUTO"}, {}, "");
  EXPECT_EQ(silent.received, std::string(pc::kCursorProbe) + today.received);
  EXPECT_EQ(silent.exitCode, 0);
  ASSERT_GE(silent.log.size(), 4u);
  EXPECT_EQ(silent.log[2], "rip not detected");
  EXPECT_EQ(silent.log[3], "charset cp437 (auto: no answer to the cursor probe)")
      << "decided right after the RIP check, with nothing waited for";
}

// A raw caller whose terminal answers the probe: the report is no key and no part of a RIP
// answer; a UTF-8 terminal gets UTF-8, a CP437 one the bytes of today.
TEST(CharsetDoor, AutoOnARawLineFollowsTheCursorReport) {
  struct Case {
    const char* report;
    bool utf8;
    const char* log;
  } cases[] = {
      {"\x1B[24;2R", true, "charset utf8 (auto: cursor column 2)"},
      {"\x1B[24;3R", false, "charset cp437 (auto: cursor column 3)"},
  };
  const DoorCall today = RunDoor({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    DoorRun door;
    WriteDoorSysNode(door.node);
    door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "CHARSET AUTO"}));
    door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
    door.Start();
    ASSERT_TRUE(door.WaitForCaller(std::string(pc::kCursorProbe)));
    // The report and the RIP answer come back to back, as a terminal sends them.
    ASSERT_TRUE(door.WaitForCaller("\x1B[!"));
    door.CallerTypes(std::string(c.report) + kNotRip);
    ASSERT_TRUE(door.WaitForCaller(kScreenEnd));
    const std::string received = door.Received();
    door.CallerTypes("q");
    EXPECT_EQ(door.WaitForExit(), 0);
    const std::string want =
        std::string(pc::kCursorProbe) + (c.utf8 ? HighBytesAsUtf8(today.received) : today.received);
    EXPECT_EQ(received, want);
    const std::vector<std::string> log = LogTexts(door.node.Read("door.log"));
    EXPECT_EQ(LogLineStarting(log, "charset"), c.log);
    EXPECT_EQ(LogLineStarting(log, "rip"), "rip not detected");
    EXPECT_NE(LogLineStarting(log, "end").find("reason=key from=caller"), std::string::npos);
  }
}

// The door on its telnet listener, called by a TelnetCaller.
struct ListenerRun {
  std::string data;
  std::string commands;
  std::vector<std::string> log;
};
ListenerRun CallTheListener(const std::string& charsetLine, const std::string& terminalType) {
  ScratchDir node;
  WriteDoorSysNode(node);
  std::vector<std::string> config = {"BBSTYPE DOORSYS"};
  if (!charsetLine.empty()) config.push_back(charsetLine);
  node.Write("tavo.cfg", ConfigText(config));
  const int port = FreeLoopbackPort();
  ChildOptions o = ListenerDoor(node, port);
  ChildProcess door(o);
  TelnetCaller caller(port, terminalType);
  ListenerRun run;
  if (!caller.Connected() || !caller.WaitFor(kScreenEnd)) {
    ADD_FAILURE() << "no screen: " << caller.data;
    return run;
  }
  run.data = caller.data;
  caller.Type("q");
  EXPECT_TRUE(door.Wait(10000));
  caller.ReadToEnd();
  run.commands = caller.commands;
  run.log = LogTexts(node.Read("door.log"));
  return run;
}

std::string Command(uint8_t verb, uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

TEST(CharsetDoor, AutoWithATerminalTypeOfABbsTerminalIsCp437) {
  const ListenerRun today = CallTheListener("", "ANSI-BBS");
  EXPECT_EQ(today.commands.find(Command(kDo, kOptTerminalType)), std::string::npos)
      << "without AUTO the terminal type is never asked";
  const ListenerRun bbs = CallTheListener("CHARSET AUTO", "ANSI-BBS");
  EXPECT_NE(bbs.commands.find(Command(kDo, kOptTerminalType)), std::string::npos);
  EXPECT_EQ(bbs.data, std::string(pc::kCursorProbe) + today.data);
  EXPECT_EQ(LogLineStarting(bbs.log, "charset"), "charset cp437 (auto: terminal type ANSI-BBS)");

  const ListenerRun xterm = CallTheListener("CHARSET AUTO", "XTERM-256COLOR");
  EXPECT_EQ(xterm.data, std::string(pc::kCursorProbe) + HighBytesAsUtf8(today.data));
  EXPECT_EQ(LogLineStarting(xterm.log, "charset"),
            "charset utf8 (auto: terminal type XTERM-256COLOR)");

  // A client that will not tell, and does not answer the probe either.
  const ListenerRun refused = CallTheListener("CHARSET AUTO", "");
  EXPECT_EQ(refused.data, std::string(pc::kCursorProbe) + today.data);
  EXPECT_EQ(LogLineStarting(refused.log, "charset"),
            "charset cp437 (auto: no answer to the cursor probe; terminal type refused)");
}

// The terminal's answers as callers' terminals send them, on the door's telnet listener: the
// report at once decides whatever the name says (PuTTY set to CP437 calls itself XTERM), and a
// report or a device attributes answer that comes late, or a second time, is never the key
// that ends the door.
struct AnswerRun {
  const char* what;
  const char* name;
  const char* atOnce;  // answered to the probe at once
  const char* later;   // sent once the screen is there
  int laterMs;         // that long after the connection
  bool utf8;
  const char* log;
};

class DoorAnswers : public ::testing::TestWithParam<AnswerRun> {};

TEST_P(DoorAnswers, TheReportDecidesAndNoAnswerIsAKey) {
  const AnswerRun& c = GetParam();
  const ListenerRun today = CallTheListener("", c.name);
  ScratchDir node;
  WriteDoorSysNode(node);
  node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "CHARSET AUTO"}));
  const int port = FreeLoopbackPort();
  ChildOptions o = ListenerDoor(node, port);
  ChildProcess door(o);
  TelnetCaller caller(port, c.name);
  const auto connected = std::chrono::steady_clock::now();
  caller.onProbe = c.atOnce;
  ASSERT_TRUE(caller.Connected());
  ASSERT_TRUE(caller.WaitFor(kScreenEnd)) << caller.data;
  const std::string probe(pc::kCursorProbe);
  EXPECT_EQ(caller.data, probe + (c.utf8 ? HighBytesAsUtf8(today.data) : today.data));
  if (*c.later != '\0') {
    std::this_thread::sleep_until(connected + std::chrono::milliseconds(c.laterMs));
    caller.Type(c.later);
    // Well past the moment an ESC is held for: had the answer been a key, the door would end.
    EXPECT_FALSE(door.Wait(1000)) << "an answer ended the door";
  }
  const size_t screen = caller.data.size();
  caller.Type("q");
  ASSERT_TRUE(door.Wait(10000));
  caller.ReadToEnd();
  EXPECT_EQ(Hex(caller.data.substr(screen)), Hex("\x1B[0m\r\n")) << "nothing but the end";
  const std::vector<std::string> log = LogTexts(node.Read("door.log"));
  EXPECT_EQ(LogLineStarting(log, "charset"), c.log);
  // Every byte the caller typed reached the door but the answers: the RIP answer and the key.
  EXPECT_NE(LogLineStarting(log, "end").find("reason=key from=caller"), std::string::npos);
  EXPECT_NE(LogLineStarting(log, "end").find(" received=" + std::to_string(kNotRip.size() + 1)),
            std::string::npos)
      << LogLineStarting(log, "end");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, DoorAnswers,
    ::testing::Values(
        AnswerRun{"putty_cp437", "XTERM", "\x1B[24;3R", "", 0, false,
                  "charset cp437 (auto: cursor column 3; terminal type XTERM)"},
        AnswerRun{"tmux_term_ansi", "ANSI", "\x1B[24;2R", "", 0, true,
                  "charset utf8 (auto: cursor column 2; terminal type ANSI)"},
        AnswerRun{"unknown_name_late", "FOOTERM", "", "\x1B[24;2R", 3300, false,
                  "charset cp437 (auto: no answer to the cursor probe; terminal type FOOTERM not "
                  "known)"},
        AnswerRun{"xterm_late", "XTERM-256COLOR", "", "\x1B[24;2R", 3300, true,
                  "charset utf8 (auto: terminal type XTERM-256COLOR)"},
        AnswerRun{"second_report", "XTERM", "\x1B[24;2R", "\x1B[24;2R", 2400, true,
                  "charset utf8 (auto: cursor column 2; terminal type XTERM)"},
        AnswerRun{"device_attributes", "XTERM", "\x1B[24;2R", "\x1B[?62;22c", 0, true,
                  "charset utf8 (auto: cursor column 2; terminal type XTERM)"}),
    [](const auto& info) { return std::string(info.param.what); });

// A board name written with a Linux editor: the sysop sees it, and a CP437 caller gets the
// code page's byte for it.
TEST(CharsetDoor, AUtf8BoardNameIsShownLocallyAndSentAsCp437) {
  const DoorCall run = RunDoor({"BBSNAME Café Ñoño BBS"});
  EXPECT_NE(run.received.find("\x1B[9;39f\x1B[33mCaf\x82 \xA5o\xA4o BBS"), std::string::npos)
      << run.received;
  ASSERT_GE(run.screen.size(), 24u);
  bool shown = false;
  for (const std::string& row : run.screen)
    shown |= row.find("Café Ñoño BBS") != std::string::npos;
  EXPECT_TRUE(shown);
  const DoorCall utf8 = RunDoor({"BBSNAME Café Ñoño BBS", "CHARSET UTF8"});
  EXPECT_NE(utf8.received.find("\x1B[9;39f\x1B[33mCafé Ñoño BBS"), std::string::npos);
}

// The same files in the sysop's viewer: the name and the title as the door shows them.
TEST(CharsetDoor, TheViewerShowsUtf8FilesAsTheDoorDoes) {
  ScratchDir dir;
  dir.Write("tavo.cfg", "BBSNAME Café Ñoño BBS\n");
  dir.Write("tavo.bbs", "Enciclopedia Española 2026\r\n");
  dir.Write("enter.txt", "\r");
  ChildOptions o;
  o.program = "viewdisc";
  o.cwd = dir.Path();
  o.env = {"KORVEX_CONSOLE=none", "KORVEX_SCREEN_DUMP=" + dir.File("screen.txt")};
  o.stdinPath = dir.File("enter.txt");
  ChildProcess viewer(o);
  ASSERT_TRUE(viewer.Wait(10000));
  EXPECT_EQ(viewer.ExitCode(), 0);
  const std::string screen = dir.Read("screen.txt");
  EXPECT_NE(screen.find("Café Ñoño BBS"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Enciclopedia Española 2026"), std::string::npos) << screen;
}

}  // namespace
