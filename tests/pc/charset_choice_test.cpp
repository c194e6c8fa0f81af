#include "pc/codec/charset_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::Charset;

const char* Name(Charset c) {
  return c == Charset::kUtf8 ? "UTF-8" : "CP437";
}

// Case does not matter, and some names may carry a suffix: "xterm-256color" and
// "screen.xterm-256color" count as XTERM and SCREEN. The match is not a plain prefix test, though:
// "VT1000" and "LINUXX" are not taken for VT100 and LINUX, and "MY-XTERM" shows that a known name
// further on does not count.
TEST(CharsetForTerminalType, BbsTerminalsGetCp437AndTodaysTerminalsUtf8) {
  struct Case {
    const char* name;
    Charset want;
  } cases[] = {
      {"ANSI", Charset::kCp437},
      {"ansi", Charset::kCp437},
      {"ANSI-BBS", Charset::kCp437},
      {"SyncTERM", Charset::kCp437},
      {"PCANSI", Charset::kCp437},
      {"NETRUNNER", Charset::kCp437},
      {"XTERM", Charset::kUtf8},
      {"xterm-256color", Charset::kUtf8},
      {"XTERM-KITTY", Charset::kUtf8},
      {"SCREEN", Charset::kUtf8},
      {"screen.xterm-256color", Charset::kUtf8},
      {"TMUX-256COLOR", Charset::kUtf8},
      {"vt100", Charset::kUtf8},
      {"VT220", Charset::kUtf8},
      {"LINUX", Charset::kUtf8},
      {"PuTTY", Charset::kUtf8},
      // Unknown names, and names that only resemble a known one, keep the door's own.
      {"", Charset::kCp437},
      {"DUMB", Charset::kCp437},
      {"UNKNOWN", Charset::kCp437},
      {"VT102", Charset::kCp437},
      {"VT1000", Charset::kCp437},
      {"LINUXX", Charset::kCp437},
      {"MY-XTERM", Charset::kCp437},
      {"ANSI-256COLOR", Charset::kCp437},
      {"X", Charset::kCp437},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(Name(pc::CharsetForTerminalType(c.name)), Name(c.want)) << c.name;
}

// Column 2 alone means UTF-8; smaller and larger values both fall back to CP437.
TEST(CharsetForCursorColumn, OnlyOneColumnForTwoBytesIsUtf8) {
  struct Case {
    int column;
    Charset want;
  } cases[] = {
      {2, Charset::kUtf8},   // one letter from two bytes
      {3, Charset::kCp437},  // two glyphs
      {1, Charset::kCp437},  // nothing drawn: not a terminal we understand
      {4, Charset::kCp437}, {0, Charset::kCp437}, {80, Charset::kCp437},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(Name(pc::CharsetForCursorColumn(c.column)), Name(c.want)) << c.column;
}

// The probe starts in column 1 and its test character is two bytes long in UTF-8 and one in
// CP437, so a CP437 terminal's report is column 3 and a UTF-8 terminal's column 2.
TEST(CursorProbe, StartsInColumnOneAndAsksAfterTheTestCharacter) {
  const std::string_view probe = pc::kCursorProbe;
  ASSERT_EQ(probe.substr(0, 1), "\r");
  const size_t ask = probe.find("\x1b[6n");
  // Stops the test if the request is missing, since the positions below are worked out from `ask`.
  ASSERT_NE(ask, std::string_view::npos);
  // The text between the carriage return at 0 and the request: the letter is two bytes long, so
  // `ask` is 3 and two bytes are taken from position 1.
  EXPECT_EQ(probe.substr(1, ask - 1), "ä");
  // The request is four bytes long. After it the probe returns to column 1 and erases the line, so
  // the test character does not stay on the screen.
  EXPECT_EQ(probe.substr(ask + 4), "\r\x1b[K");
}

// CharsetForTerminalType gives CP437 for "ANSI" and for "DUMB" alike, so its result cannot tell a
// known name from an unknown one; this function can.
TEST(KnownTerminalType, TellsTheTableFromTheRest) {
  for (const char* name : {"ANSI", "ansi-bbs", "SyncTERM", "xterm-256color", "TMUX", "vt100"})
    EXPECT_TRUE(pc::KnownTerminalType(name)) << name;
  for (const char* name : {"", "DUMB", "ALACRITTY", "VT102", "RXVT-UNICODE"})
    EXPECT_FALSE(pc::KnownTerminalType(name)) << name;
}

}  // namespace
