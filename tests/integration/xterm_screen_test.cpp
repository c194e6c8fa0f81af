// The caller's screen in a real terminal renderer: xterm.js (@xterm/headless, the terminal VS
// Code embeds, installed for the tests by scripts/deps.sh) is fed the exact bytes the caller
// received, and its 80 x 25 cells are compared, rows 1-24, with the door's screen as a BBS
// terminal program (SyncTERM, NetRunner) draws the door's CP437 bytes: the test support's
// ANSI-BBS screen model, in the form of the door's screen dump. (The sysop's own screen, the
// door's KORVEX_SCREEN_DUMP, is the same screen one row higher: the local window of 24 rows
// scrolls once where the caller's 25 rows do not; its text rows are checked against it.)
//
// xterm.js is a VT-style terminal: it homes the cursor on no clear, as PuTTY and xterm do not,
// so the door's cursor home after each clear is what makes the screen right there. A CP437
// terminal (PuTTY set to CP437) is xterm.js fed each byte decoded as CP437.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/codec/charset_choice.h"
#include "pc/codec/cp437.h"
#include "tests/integration/door_run.h"
#include "tests/integration/telnet_caller.h"
#include "tests/support/ansi_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/log_entries.h"
#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kScreenEnd = "\x1B[21;33f";
const std::string kRenderer = std::string(KORVEX_SOURCE_DIR) + "/tests/xterm/render.js";
const std::string kModule =
    std::string(KORVEX_SOURCE_DIR) + "/tests/xterm/node_modules/@xterm/headless/package.json";

bool NodeInstalled() {
  return std::system("command -v node >/dev/null 2>&1") == 0;
}

bool XtermAvailable() {
  return NodeInstalled() && access(kModule.c_str(), R_OK) == 0;
}

// One screen in the dump's form: a glyph (UTF-8) and an attribute (two hex digits) per cell.
struct Cells {
  std::vector<std::vector<std::string>> glyphs;
  std::vector<std::string> attributes;
  std::string cursor;
};

std::vector<std::string> Characters(const std::string& row) {
  std::vector<std::string> out;
  for (size_t i = 0; i < row.size();) {
    const auto b = static_cast<unsigned char>(row[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.push_back(row.substr(i, n));
    i += n;
  }
  return out;
}

Cells Parse(const std::string& dump) {
  Cells c;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(dump.substr(start, end - start));
  if (lines.size() < 51) return c;
  for (int y = 0; y < 25; ++y) {
    c.glyphs.push_back(Characters(lines[y]));
    c.attributes.push_back(lines[25 + y]);
  }
  c.cursor = lines[50];
  return c;
}

// xterm.js's cells after these bytes, decoded as UTF-8.
Cells Rendered(const std::string& bytes) {
  ScratchDir dir;
  dir.Write("caller.bin", bytes);
  const std::string command = "node '" + kRenderer + "' '" + dir.File("caller.bin") + "' 80 25";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
      out.append(buf, n);
    pclose(p);
  }
  return Parse(out);
}

// The cells of rows 1-24 where the terminal differs from the reference, at most a few: the
// glyph, the background, and the foreground where something is drawn.
std::string Differences(const Cells& want, const Cells& shown) {
  if (want.glyphs.size() != 25 || shown.glyphs.size() != 25) return "no screen to compare";
  std::string out;
  int count = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 80; ++x) {
      const std::string& glyph = want.glyphs[y].at(x);
      const std::string& got = shown.glyphs[y].at(x);
      const std::string wantAttr = want.attributes[y].substr(2 * x, 2);
      const std::string gotAttr = shown.attributes[y].substr(2 * x, 2);
      const bool same =
          glyph == got && wantAttr[0] == gotAttr[0] && (glyph == " " || wantAttr[1] == gotAttr[1]);
      if (same) continue;
      if (++count <= 5)
        out += "row " + std::to_string(y + 1) + " column " + std::to_string(x + 1) + ": '" + glyph +
               "' " + wantAttr + " / '" + got + "' " + gotAttr + "\n";
    }
  }
  if (count > 5) out += std::to_string(count - 5) + " more\n";
  return out;
}

// The screen an ANSI-BBS terminal draws of the door's CP437 bytes.
Cells Reference(const std::string& cp437) {
  AnsiScreen bbs = AnsiScreen::AnsiBbs();
  bbs.Feed(cp437);
  Cells c;
  static const char kHex[] = "0123456789ABCDEF";
  for (int y = 0; y < 25; ++y) {
    c.glyphs.emplace_back();
    c.attributes.emplace_back();
    for (int x = 0; x < 80; ++x) {
      c.glyphs.back().push_back(bbs.Glyph(x, y));
      c.attributes.back() += kHex[bbs.Attr(x, y) >> 4];
      c.attributes.back() += kHex[bbs.Attr(x, y) & 0x0F];
    }
  }
  c.cursor = "cursor " + std::to_string(bbs.CursorColumn() + 1) + " " +
             std::to_string(bbs.CursorRow() + 1);
  return c;
}

// The text of a row, as glyphs joined and trailing spaces cut.
std::string Text(const Cells& c, int row) {
  std::string out;
  for (const std::string& g : c.glyphs.at(row - 1))
    out += g;
  while (out.size() > 0 && out.back() == ' ')
    out.pop_back();
  return out;
}

class XtermScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(NodeInstalled(), "node");
    REQUIRE_TOOL(XtermAvailable(), "@xterm/headless (scripts/deps.sh installs it)");
  }
};

// A call on a socketpair: what the caller received up to the end, and the door's screen.
struct Call {
  std::string received;
  Cells door;  // the sysop's screen
  std::string charsetLog;
};
Call CallTheDoor(const std::vector<std::string>& config, const std::string& report) {
  DoorRun door;
  WriteDoorSysNode(door.node);
  std::vector<std::string> lines = {"BBSTYPE DOORSYS"};
  lines.insert(lines.end(), config.begin(), config.end());
  door.node.Write("tavo.cfg", ConfigText(lines));
  door.env = {"KORVEX_LOG=" + door.node.File("door.log")};
  door.Start();
  if (!report.empty()) {
    EXPECT_TRUE(door.WaitForCaller("\x1B[6n"));
    door.CallerTypes(report);
  }
  door.AnswerRipWith(kTelnetCallerRipAnswer);
  Call call;
  if (!door.WaitForCaller(kScreenEnd)) {
    ADD_FAILURE() << "no screen";
    return call;
  }
  door.CallerTypes("q");
  EXPECT_EQ(door.WaitForExit(), 0);
  call.received = door.Received();
  call.door = Parse(door.Snapshot());
  for (const std::string& line : LogTexts(door.node.Read("door.log")))
    if (line.starts_with("charset")) call.charsetLog = line;
  return call;
}

// The screen a BBS terminal program draws of a CP437 call, and that call.
const Call& Cp437Call() {
  static const Call call = CallTheDoor({}, "");
  return call;
}
const Cells& BbsScreen() {
  static const Cells screen = Reference(Cp437Call().received);
  return screen;
}

// The reference is the door's screen: the sysop's rows of text are the same, one row higher.
TEST_F(XtermScreen, TheReferenceIsTheDoorsOwnScreen) {
  const Cells& door = Cp437Call().door;
  ASSERT_EQ(door.glyphs.size(), 25u);
  for (int row : {4, 9, 11, 13})
    EXPECT_EQ(Text(BbsScreen(), row), Text(door, row - 1)) << row;
  EXPECT_EQ(Text(BbsScreen(), 21), Text(door, 21)) << "the prompt, placed after the scroll";
  EXPECT_EQ(BbsScreen().cursor, door.cursor);
}

TEST_F(XtermScreen, Cp437OnAVtTerminalIsTheDoorsScreen) {
  const Call& call = Cp437Call();
  const Cells shown = Rendered(HighBytesAsUtf8(call.received));
  EXPECT_EQ(Differences(BbsScreen(), shown), "");
  EXPECT_EQ(shown.cursor, "cursor 33 21") << "parked on the prompt's ]";

  // The same bytes without the cursor home after each clear: the screen two rows low, the
  // "You Are Currently On" row overwritten, as PuTTY callers saw it. The comparison sees it.
  std::string unhomed = call.received;
  for (size_t at = unhomed.find("\x1B[2J\x1B[H"); at != std::string::npos;
       at = unhomed.find("\x1B[2J\x1B[H", at))
    unhomed.erase(at + 4, 3);
  ASSERT_NE(unhomed, call.received);
  EXPECT_NE(Differences(BbsScreen(), Rendered(HighBytesAsUtf8(unhomed))), "");
}

TEST_F(XtermScreen, Utf8IsTheDoorsScreen) {
  const Call call = CallTheDoor({"CHARSET UTF8"}, "");
  const Cells shown = Rendered(call.received);
  EXPECT_EQ(Differences(BbsScreen(), shown), "");
  EXPECT_EQ(shown.cursor, "cursor 33 21");
  EXPECT_EQ(call.charsetLog, "charset utf8");
}

// AUTO with a UTF-8 terminal that answers the probe: the probe leaves nothing on the screen.
TEST_F(XtermScreen, AutoWithAUtf8TerminalIsTheDoorsScreen) {
  const Call call = CallTheDoor({"CHARSET AUTO"}, "\x1B[1;2R");
  ASSERT_EQ(call.received.compare(0, pc::kCursorProbe.size(), pc::kCursorProbe), 0);
  const Cells shown = Rendered(call.received);
  EXPECT_EQ(Differences(BbsScreen(), shown), "");
  EXPECT_EQ(shown.cursor, "cursor 33 21");
  EXPECT_EQ(call.charsetLog, "charset utf8 (auto: cursor column 2)");
}

// PuTTY with its remote character set on CP437: it calls itself XTERM, and its report says
// column 3. AUTO believes the report, and the CP437 screen is right cell for cell.
TEST_F(XtermScreen, PuttySetToCp437IsTheDoorsScreen) {
  ScratchDir node;
  WriteDoorSysNode(node);
  node.Write("tavo.cfg", ConfigText({"BBSTYPE DOORSYS", "CHARSET AUTO"}));
  const int port = FreeLoopbackPort();
  ChildOptions o = ListenerDoor(node, port);
  o.env.push_back("KORVEX_SCREEN_DUMP=" + node.File("screen.txt"));
  ChildProcess door(o);
  TelnetCaller caller(port, "XTERM");
  caller.onProbe = "\x1B[24;3R";
  ASSERT_TRUE(caller.Connected());
  ASSERT_TRUE(caller.WaitFor(kScreenEnd)) << caller.data;
  caller.Type("q");
  ASSERT_TRUE(door.Wait(10000));
  caller.ReadToEnd();
  const Cells shown = Rendered(HighBytesAsUtf8(caller.data));
  EXPECT_EQ(Differences(BbsScreen(), shown), "");
  std::string charset;
  for (const std::string& line : LogTexts(node.Read("door.log")))
    if (line.starts_with("charset")) charset = line;
  EXPECT_EQ(charset, "charset cp437 (auto: cursor column 3; terminal type XTERM)");
  // The same bytes in a terminal that decodes UTF-8 are not the screen: the comparison sees
  // the character set.
  EXPECT_NE(Differences(BbsScreen(), Rendered(caller.data)), "");
}

}  // namespace
