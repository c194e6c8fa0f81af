// The caller's character-set filter in front of a real UTF-8 terminal (a tmux pane): the door's
// CP437 screen, sent through the filter, must look there exactly as a BBS terminal program
// shows the CP437 bytes themselves, cell by cell, colours and cursor too. First the filter
// alone, with cat in the pane; then the door itself, with Debian's telnet in the pane dialling
// its listener, as a caller with a plain telnet in a UTF-8 terminal calls it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "pc/codec/charset.h"
#include "pc/codec/cp437.h"
#include "tests/integration/door_run.h"
#include "tests/pc/line_peer.h"
#include "tests/support/ansi_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/log_entries.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

// What the door sends a caller, CP437, up to its wait for a key.
std::string DoorScreen() {
  DoorRun door;
  door.node.Write("tavo.bbs", "Encarta 97\r\n");
  door.node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "BBSNAME The Copper Kettle BBS"}));
  door.node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  door.Start();
  door.AnswerRipWith("xxxxxxxxxxxxxx");
  if (!door.WaitForCaller("\x1B[21;33f")) return "";
  const std::string received = door.Received();
  door.CallerTypes("x");
  door.WaitForExit();
  return received;
}

// The terminal in a tmux pane after it was sent these bytes.
AnsiScreen PaneAfter(const std::string& bytes, int& cursorColumn, int& cursorRow) {
  ScratchDir dir;
  dir.Write("caller.bin", bytes);
  TmuxOptions options;
  options.directory = dir.Path();
  TmuxPane pane({"sh", "-c", "cat caller.bin; sleep 30"}, options);
  EXPECT_TRUE(pane.WaitForText("Varnek Discora? 1.10"));
  const std::string cursor = pane.Query("#{cursor_x},#{cursor_y}");
  if (sscanf(cursor.c_str(), "%d,%d", &cursorColumn, &cursorRow) != 2) cursorColumn = -1;
  return pane.Screen();
}

// The cells of rows 1-24 where the two screens differ, at most a few of them.
std::string Differences(const AnsiScreen& want, const AnsiScreen& got) {
  std::string out;
  int count = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (want.Glyph(x, y) == got.Glyph(x, y) && want.Attr(x, y) == got.Attr(x, y)) continue;
      if (++count <= 5) {
        char attrs[32];
        snprintf(attrs, sizeof attrs, " %02X/%02X", want.Attr(x, y), got.Attr(x, y));
        out += "row " + std::to_string(y + 1) + " column " + std::to_string(x + 1) + ": '" +
               want.Glyph(x, y) + "' / '" + got.Glyph(x, y) + "'" + attrs + "\n";
      }
    }
  }
  if (count > 5) out += std::to_string(count - 5) + " more\n";
  return out;
}

TEST(CharsetTerminal, Utf8CallerSeesWhatABbsTerminalShows) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  const std::string cp437 = DoorScreen();
  ASSERT_NE(cp437.find("\x1B[2J"), std::string::npos) << cp437;

  AnsiScreen bbs = AnsiScreen::AnsiBbs();
  bbs.Feed(cp437);
  ASSERT_EQ(bbs.Row(8, 38, 21), "The Copper Kettle BBS") << "the model draws the real screen";

  pc::CharsetFilter filter(pc::Charset::kUtf8);
  std::string sent;
  filter.Encode(cp437, sent);
  int column = -1, row = -1;
  const AnsiScreen shown = PaneAfter(sent, column, row);
  EXPECT_EQ(Differences(bbs, shown), "");
  EXPECT_EQ(column, bbs.CursorColumn());
  EXPECT_EQ(row, bbs.CursorRow());

  // The same characters without the cursor home after each clear: the terminal draws the
  // screen lower down, which is what callers saw, and what the comparison above would catch.
  std::string unhomedBytes = sent;
  for (size_t at = unhomedBytes.find("\x1B[2J\x1B[H"); at != std::string::npos;
       at = unhomedBytes.find("\x1B[2J\x1B[H", at))
    unhomedBytes.erase(at + 4, 3);
  ASSERT_NE(unhomedBytes, sent);
  const AnsiScreen unhomed = PaneAfter(unhomedBytes, column, row);
  EXPECT_NE(Differences(bbs, unhomed), "");
}

constexpr const char* kTelnet = "/usr/bin/telnet";

struct Setting {
  const char* name;
  std::vector<std::string> lines;  // added to tavo.cfg
  bool automatic;
};

class TelnetCaller : public ::testing::TestWithParam<Setting> {};

// The door on its listener with CHARSET UTF8 or AUTO; telnet in an 80 x 25 pane. Rows 1-24 of
// the pane are what an ANSI-BBS terminal shows of the door's CP437 bytes, and one key ends the
// door.
TEST_P(TelnetCaller, SeesTheScreenAsABbsTerminalShowsIt) {
  REQUIRE_TOOL(access(kTelnet, X_OK) == 0, "telnet");
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  AnsiScreen bbs = AnsiScreen::AnsiBbs();
  bbs.Feed(DoorScreen());

  ScratchDir node;
  std::vector<std::string> config = {"BBSTYPE DOORSYS", "BBSNAME The Copper Kettle BBS"};
  config.insert(config.end(), GetParam().lines.begin(), GetParam().lines.end());
  node.Write("tavo.cfg", ConfigText(config));
  node.Write("tavo.bbs", "Encarta 97\r\n");
  node.Write("DOOR.SYS", DoorSysText(1, "John Smith", 60, "GR"));
  const int port = FreeLoopbackPort();
  ChildOptions o = ListenerDoor(node, port);
  ChildProcess door(o);
  for (int i = 0; i < 500 && !ListeningOnLoopback(port) && !door.Wait(0); ++i)
    usleep(10000);
  ASSERT_TRUE(ListeningOnLoopback(port)) << "the door does not listen";
  TmuxPane pane({kTelnet, "127.0.0.1", std::to_string(port)});
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitForText("Varnek Discora? 1.10", 20000)) << pane.Capture();
  ASSERT_TRUE(pane.WaitForText("Press [ENTER] To Return To The Copper Kettle BBS"));
  const AnsiScreen shown = pane.Screen();
  EXPECT_EQ(Differences(bbs, shown), "");
  EXPECT_EQ(shown.Row(3, 7, 3), "█▀▀") << "frame top on row 4";
  EXPECT_EQ(shown.Row(8, 38, 21), "The Copper Kettle BBS");
  EXPECT_EQ(pane.Query("#{cursor_x},#{cursor_y}"), "32,20") << "parked on the prompt's ]";

  pane.Type("q");
  ASSERT_TRUE(door.Wait(20000)) << "the key did not reach the door";
  EXPECT_EQ(door.ExitCode(), 0);
  const std::vector<std::string> log = LogTexts(node.Read("door.log"));
  std::string charset;
  for (const std::string& line : log)
    if (line.starts_with("charset")) charset = line;
  // tmux answers the cursor probe as the UTF-8 terminal it is; telnet passes tmux's own TERM on
  // as its terminal type.
  if (GetParam().automatic)
    EXPECT_TRUE(charset.starts_with("charset utf8 (auto: cursor column 2; terminal type "))
        << charset;
  else
    EXPECT_EQ(charset, "charset utf8");
  bool byCaller = false;
  for (const std::string& line : log)
    byCaller |= line.starts_with("end reason=key from=caller");
  EXPECT_TRUE(byCaller);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, TelnetCaller,
    ::testing::Values(Setting{"Utf8", {"CHARSET UTF8"}, false},
                      Setting{"Auto", {"CHARSET AUTO"}, true},
                      Setting{"AutoThroughFossil", {"CHARSET AUTO", "FOSSIL"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
