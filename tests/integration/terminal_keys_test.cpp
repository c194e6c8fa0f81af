// Keys typed at a real terminal reach the program as PC key codes, whatever the terminal type.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/required_tool.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

const std::string kKeyProbe = KORVEX_BIN_DIR "/key_probe";

// The key probe in a pane of the given terminal type, writing what it reads into dir.
TmuxPane StartProbe(const ScratchDir& dir, const std::string& term = "xterm") {
  TmuxOptions options;
  options.term = term;
  options.directory = dir.Path();
  return TmuxPane({kKeyProbe, dir.File("keys.txt")}, options);
}

// Runs the key probe, lets `type` press keys, ends it with "q", and gives what it read, one key
// per line.
template <typename F>
std::string KeysRead(const std::string& term, F type) {
  ScratchDir dir;
  TmuxPane pane = StartProbe(dir, term);
  if (!pane.WaitForText("ready")) return "not ready";
  type(pane, dir);
  pane.Type("q");
  if (pane.WaitForExit() != 0) return "did not end";
  return dir.Read("keys.txt");
}

const char* kFunctionKeys =
    "00 3B\n00 3C\n00 3D\n00 3E\n00 3F\n00 40\n00 41\n00 42\n00 43\n00 44\n71\n";

TEST(TerminalKeys, FunctionKeysUnderXtermAndScreen) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  for (const char* term : {"xterm", "screen"}) {
    const std::string keys = KeysRead(term, [](TmuxPane& p, const ScratchDir&) {
      p.SendKeys({"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"});
    });
    EXPECT_EQ(keys, kFunctionKeys) << "TERM=" << term;
  }
}

TEST(TerminalKeys, FunctionKeysInTheOtherTerminalsEncodings) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  struct {
    const char* name;
    const char* bytes;
  } encodings[] = {
      {"VT220 and rxvt",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
      {"Linux console",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
  };
  for (const auto& e : encodings) {
    const std::string keys =
        KeysRead("xterm", [&](TmuxPane& p, const ScratchDir&) { p.SendBytes(e.bytes); });
    EXPECT_EQ(keys, kFunctionKeys) << e.name;
  }
}

TEST(TerminalKeys, LoneEscapeEnterBackspaceCursorKeysAndUtf8) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  const std::string keys = KeysRead("xterm", [](TmuxPane& p, const ScratchDir& dir) {
    p.SendKeys({"Escape"});
    // Nothing follows the Escape until it has been read on its own.
    p.WaitFor([&] { return dir.Read("keys.txt") == "1B\n"; });
    p.SendKeys({"Enter", "BSpace", "Up", "Left", "Home", "DC", "PPage", "F12"});
    p.Type("é█");
    p.SendBytes("\x1b[99~");  // unknown: nothing is typed
  });
  EXPECT_EQ(keys, "1B\n0D\n08\n00 48\n00 4B\n00 47\n00 53\n00 49\n00 86\n82\nDB\n71\n");
}

TEST(TerminalKeys, CtrlCBreaksTheProgramInsteadOfBeingAKey) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  ScratchDir dir;
  TmuxPane pane = StartProbe(dir);
  ASSERT_TRUE(pane.WaitForText("ready"));
  pane.Type("a");
  // The key first, then the break: both in one read would end the program before it takes the
  // key, as a break should.
  ASSERT_TRUE(pane.WaitFor([&] { return dir.Read("keys.txt") == "61\n"; }));
  pane.SendKeys({"C-c"});
  EXPECT_EQ(pane.WaitForExit(), 130);
  EXPECT_EQ(dir.Read("keys.txt"), "61\n");
  EXPECT_TRUE(pane.TerminalModeRestored());
}

TEST(TerminalKeys, BelRingsTheTerminalsBell) {
  REQUIRE_TOOL(TmuxPane::Available(), "tmux");
  ScratchDir dir;
  TmuxPane pane = StartProbe(dir);
  ASSERT_TRUE(pane.WaitForText("ready"));
  EXPECT_EQ(pane.Query("#{window_bell_flag}"), "0");
  pane.Type("b");
  EXPECT_TRUE(pane.WaitFor([&] { return pane.Query("#{window_bell_flag}") == "1"; }));
  // The bell is a sound, not a glyph.
  EXPECT_EQ(pane.Screen().Row(0, 0, 6), "ready ");
  pane.Type("q");
  EXPECT_EQ(pane.WaitForExit(), 0);
}

}  // namespace
