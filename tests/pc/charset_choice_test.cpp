/*
 * Tests the separate rules for choosing a caller's character set: what a terminal name means, what
 * a cursor column means, and how a cursor report is found in the bytes a terminal sends. The
 * report tests cover both a complete report and one cut off at the end of the input, which has to
 * be recognised so that its rest can be waited for. Each test walks a table of inputs with their
 * expected results and needs no session or clock.
 */
#include "pc/charset_choice.h"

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

// offset and length mark the bytes to cut out. In "RIPSCRIP\x1b[24;3R" eight letters come first,
// so the offset is 8, and the report from escape to R is 7 bytes. A number left out counts as 1,
// and one of more than five digits makes the sequence no report. After a broken start the search
// goes on: "\x1b[1" takes three bytes, so the report behind it is found at 3.
TEST(FindCursorReport, FindsTheFirstCompleteReport) {
  struct Case {
    const char* what;
    std::string bytes;
    bool found;
    int row, column;
    size_t offset, length;
  } cases[] = {
      {"alone", "\x1b[5;2R", true, 5, 2, 0, 6},
      {"after_other_bytes", "RIPSCRIP\x1b[24;3R", true, 24, 3, 8, 7},
      {"before_other_bytes", "\x1b[1;80Rx", true, 1, 80, 0, 7},
      {"empty_row", "\x1b[;2R", true, 1, 2, 0, 5},
      {"empty_both", "\x1b[;R", true, 1, 1, 0, 4},
      {"first_of_two", "\x1b[1;2R\x1b[1;3R", true, 1, 2, 0, 6},
      {"after_a_key_sequence", "\x1b[A\x1b[7;3R", true, 7, 3, 3, 6},
      {"after_a_broken_start", "\x1b[1\x1b[2;2R", true, 2, 2, 3, 6},
      {"five_digits", "\x1b[12345;2R", true, 12345, 2, 0, 10},
      {"incomplete", "\x1b[5;2", false, 0, 0, 0, 0},
      {"no_column", "\x1b[5R", false, 0, 0, 0, 0},
      {"key", "\x1b[1;5A", false, 0, 0, 0, 0},
      {"no_bracket", "\x1bO5;2R", false, 0, 0, 0, 0},
      {"six_digits", "\x1b[123456;2R", false, 0, 0, 0, 0},
      {"plain", "5;2R", false, 0, 0, 0, 0},
      {"nothing", "", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto report = pc::FindCursorReport(c.bytes);
    // Stops at a mismatch, because the lines below read the report's fields.
    ASSERT_EQ(report.has_value(), c.found) << c.what;
    // The zeros in the rows without a report are fillers and are not compared.
    if (!report) continue;
    EXPECT_EQ(report->row, c.row) << c.what;
    EXPECT_EQ(report->column, c.column) << c.what;
    EXPECT_EQ(report->offset, c.offset) << c.what;
    EXPECT_EQ(report->length, c.length) << c.what;
  }
}

// CharsetForTerminalType gives CP437 for "ANSI" and for "DUMB" alike, so its result cannot tell a
// known name from an unknown one; this function can.
TEST(KnownTerminalType, TellsTheTableFromTheRest) {
  for (const char* name : {"ANSI", "ansi-bbs", "SyncTERM", "xterm-256color", "TMUX", "vt100"})
    EXPECT_TRUE(pc::KnownTerminalType(name)) << name;
  for (const char* name : {"", "DUMB", "ALACRITTY", "VT102", "RXVT-UNICODE"})
    EXPECT_FALSE(pc::KnownTerminalType(name)) << name;
}

// The start of a report at the end of what came, held back for its rest; anything that can no
// longer become one is left alone.
TEST(UnfinishedCursorReport, FindsTheStartOfAReportAtTheEnd) {
  // The result is the position of the escape that starts the unfinished report, or npos if there
  // is nothing to hold back.
  constexpr size_t kNone = std::string_view::npos;
  struct Case {
    const char* what;
    std::string bytes;
    size_t start;
  } cases[] = {
      {"escape", "\x1b", 0},
      {"bracket", "ab\x1b[", 2},
      {"row", "\x1b[24", 0},
      {"semicolon", "x\x1b[24;", 1},
      {"column", "\x1b[24;1", 0},
      {"empty_row", "\x1b[;", 0},
      {"five_digits", "\x1b[12345;12345", 0},
      {"the_last_escape", "\x1b[A\x1b[1", 3},
      {"complete", "\x1b[24;1R", kNone},
      {"key", "\x1b[A", kNone},
      {"other_final", "\x1b[2;3H", kNone},
      {"six_digits", "\x1b[123456", kNone},
      {"second_semicolon", "\x1b[1;2;", kNone},
      {"no_bracket", "\x1bO", kNone},
      {"nothing", "", kNone},
      {"plain", "abc", kNone},
  };
  // "\x1b[A\x1b[1" gives 3: the finished key sequence takes three bytes and only the second escape
  // can still become a report. A complete report gives npos, as it has no rest to wait for, and so
  // does a sixth digit or a second semicolon, after which no report can follow from that start.
  for (const Case& c : cases)
    EXPECT_EQ(pc::UnfinishedCursorReport(c.bytes), c.start) << c.what;
}

}  // namespace
