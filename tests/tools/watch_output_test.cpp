/*
 * Checks the filter that stands between a door's bytes and the sysop's terminal from both sides.
 * Random screens are drawn by the real renderer and must pass unchanged, so the filter never eats
 * part of a picture. A table of sequences then shows what is dropped and which close relatives of
 * it are kept.
 */
#include "tools/watch_output.h"

#include <gtest/gtest.h>

#include <random>

#include "pc/codec/renderer.h"
#include "pc/machine/video.h"

namespace {

TEST(WatchOutput, EverythingTheRendererDrawsReachesTheTerminal) {
  // The fixed seed gives the same screens on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  pc::Frame before, after;
  for (int round = 0; round < 20; ++round) {
    for (auto& row : after.cells)
      for (pc::Cell& c : row)
        if (random() % 3 == 0)
          c = pc::Cell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    after.cursorColumn = static_cast<uint8_t>(random() % 80);
    after.cursorRow = static_cast<uint8_t>(random() % 25);
    after.cursorStart = random() % 2 ? 0x20 : 14;
    // A full redraw and an update from the previous screen can take different paths through the
    // renderer, so both are filtered.
    for (bool full : {true, false}) {
      const std::string bytes = pc::RenderFrame(before, after, full);
      EXPECT_EQ(watch::TerminalSafe(bytes), bytes) << "round " << round;
    }
    // The next round then draws only what changes against this one, about a third of the cells.
    before = after;
  }
}

TEST(WatchOutput, WhatIsNoDrawingIsDropped) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // Only the introducer of a title or clipboard sequence is dropped: from ESC ] 0;owned BEL z the
  // ESC, the ] and the BEL go, and "0;ownedz" remains as plain text. A CSI sequence that is not
  // allowed goes whole, up to its final letter.
  const Case cases[] = {
      {"a window title", "a\x1b]0;owned\x07z", "a0;ownedz"},
      {"a clipboard write", "\x1b]52;c;ZWNobyBoaQ==\x1b\\x", "52;c;ZWNobyBoaQ==x"},
      {"a device status query", "\x1b[6n|", "|"},
      {"the alternate screen", "\x1b[?1049h|", "|"},
      {"a scroll region", "\x1b[2;24r|", "|"},
      {"a terminal reset",
       "\x1b"
       "c|",
       "|"},
      {"a bell and a form feed", "\x07\x0c|", "|"},
      {"an 8-bit CSI",
       "\x9b"
       "6n|",
       "6n|"},
      {"a C1 CSI in UTF-8",
       "\xc2\x9b"
       "6n|",
       "6n|"},
      {"a cut UTF-8 character", "\xe2\x96|", "|"},
      {"the scrollback erased", "\x1b[3J|", "|"},
      {"an overlong CSI",
       "\xe0\x82\x9b"
       "6n|",
       "6n|"},
      {"an overlong slash", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf|", "|"},
      {"a surrogate", "\xed\xa0\x80|", "|"},
      {"past U+10FFFF", "\xf4\x90\x80\x80|", "|"},
      {"kept: the screen erased", "\x1b[2J\x1b[J\x1b[0J\x1b[1J", "\x1b[2J\x1b[J\x1b[0J\x1b[1J"},
      {"kept: the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"a cut sequence at the end", "|\x1b[12", "|"},
      {"a sequence with a long parameter", "\x1b[" + std::string(40, '1') + "m|", "|"},
      {"kept: moves, colours, erasures, glyphs",
       "\x1b[5;10H\x1b[0;1;33;44m\xe2\x96\x88\x1b[K\r\n\b",
       "\x1b[5;10H\x1b[0;1;33;44m\xe2\x96\x88\x1b[K\r\n\b"},
      {"kept: the cursor shown and hidden", "\x1b[?25l\x1b[?25h", "\x1b[?25l\x1b[?25h"},
      {"kept: a no-break space", "\xc2\xa0", "\xc2\xa0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(watch::TerminalSafe(c.in), c.out) << c.what;
}

}  // namespace
