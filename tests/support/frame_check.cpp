/*
 * Compares a terminal model with a frame cell by cell, turning each CP437 byte into UTF-8 first,
 * and gathers the differences into one failure message.
 */
#include "tests/support/frame_check.h"

#include <sstream>

#include "pc/codec/cp437.h"

::testing::AssertionResult ShowsFrame(const AnsiScreen& screen, const pc::Frame& frame) {
  int wrong = 0;
  std::ostringstream what;
  for (int y = 0; y < pc::kScreenRows; ++y)
    for (int x = 0; x < pc::kScreenColumns; ++x) {
      const pc::Cell& c = frame.cells[y][x];
      const std::string glyph = pc::Cp437ToUtf8(c.ch);
      const bool blank = glyph == " ";
      const uint8_t shown = screen.Attr(x, y);
      // For a blank only the background bits count: 1Fh passes where 17h is wanted, 07h does not.
      const bool same = screen.Glyph(x, y) == glyph &&
                        (blank ? (shown & 0x70) == (c.attr & 0x70) : shown == c.attr);
      if (same) continue;
      // Every difference is counted, but only the first five are described.
      if (++wrong <= 5)
        what << " cell " << x + 1 << "," << y + 1 << " shows '" << screen.Glyph(x, y) << "' "
             << std::hex << int(shown) << ", want '" << glyph << "' " << int(c.attr) << std::dec
             << ";";
    }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " cells differ:" << what.str();
}
