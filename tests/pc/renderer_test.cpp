#include "pc/renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "pc/cp437.h"
#include "tests/support/ansi_screen.h"

namespace {

using pc::Frame;
using pc::kScreenColumns;
using pc::kScreenRows;

// Checks that the terminal model shows exactly the frame: every glyph, every attribute, the
// cursor and its visibility, and that nothing but plain drawing was sent.
void ExpectShows(const AnsiScreen& s, const Frame& f, const std::string& where) {
  int wrong = 0;
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns; ++x) {
      const pc::Cell& c = f.cells[y][x];
      if (s.Glyph(x, y) != pc::Cp437ToUtf8(c.ch) || s.Attr(x, y) != c.attr) {
        if (++wrong <= 5)
          ADD_FAILURE() << where << ": cell " << x + 1 << "," << y + 1 << " shows '"
                        << s.Glyph(x, y) << "' " << std::hex << int(s.Attr(x, y)) << ", want '"
                        << pc::Cp437ToUtf8(c.ch) << "' " << int(c.attr);
      }
    }
  EXPECT_EQ(wrong, 0) << where;
  EXPECT_EQ(s.CursorColumn(), f.cursorColumn) << where;
  EXPECT_EQ(s.CursorRow(), f.cursorRow) << where;
  EXPECT_EQ(s.CursorShown(), pc::CursorVisible(f)) << where;
  EXPECT_EQ(s.UnexpectedControls(), 0) << where;
  EXPECT_EQ(s.UnexpectedSequences(), 0) << where;
  EXPECT_EQ(s.WrapsUsed(), 0) << where;
  EXPECT_EQ(s.Scrolls(), 0) << where;
}

Frame EveryByteInEveryColour() {
  Frame f;
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns; ++x) {
      const int i = y * kScreenColumns + x;
      f.cells[y][x] = pc::Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 / 3)};
    }
  f.cursorColumn = 79;
  f.cursorRow = 24;
  return f;
}

TEST(Renderer, SgrForAttributeTable) {
  struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "0;37;40"},   {0x1E, "0;1;33;44"}, {0x0A, "0;1;32;40"},   {0x12, "0;32;44"},
      {0x3A, "0;1;32;46"}, {0x70, "0;30;47"},   {0x8F, "0;1;5;37;40"}, {0xCE, "0;1;5;33;41"},
      {0x04, "0;31;40"},   {0x01, "0;34;40"},   {0x06, "0;33;40"},     {0x4F, "0;1;37;41"},
      {0x08, "0;1;30;40"}, {0xF0, "0;5;30;47"}, {0x5D, "0;1;35;45"},   {0x6B, "0;1;36;43"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::SgrForAttribute(c.attr), c.sgr) << std::hex << int(c.attr);
}

TEST(Renderer, FullRedrawDrawsEveryCellAsItsGlyph) {
  const Frame f = EveryByteInEveryColour();
  AnsiScreen s;
  s.Feed("garbage left on the terminal\x1b[5;5Hmore");
  s.Feed(pc::RenderFrame(Frame{}, f, true));
  ExpectShows(s, f, "full redraw");
}

TEST(Renderer, ControlBytesNeverReachTheTerminal) {
  Frame f;
  const std::string text("\x1b[2J\x07\x0d\x0a\x08\x09\x00\x9b", 11);
  for (size_t i = 0; i < text.size(); ++i)
    f.cells[0][i].ch = static_cast<uint8_t>(text[i]);
  const std::string out = pc::RenderFrame(Frame{}, f, true);
  AnsiScreen s;
  s.Feed(out);
  ExpectShows(s, f, "control bytes");
  EXPECT_EQ(s.Bells(), 0);
  EXPECT_EQ(s.Row(0, 0, 11), "←[2J•♪◙◘○ ¢");
  // Every ESC in the output starts one of the renderer's own CSI sequences.
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\x1b') {
      EXPECT_EQ(out[i + 1], '[') << "at " << i;
    }
}

TEST(Renderer, NothingChangedSendsNothing) {
  const Frame f = EveryByteInEveryColour();
  EXPECT_EQ(pc::RenderFrame(f, f, false), "");
}

TEST(Renderer, OneChangedCellIsOneMoveOneColourOneGlyph) {
  Frame before;
  Frame after = before;
  after.cells[4][10] = pc::Cell{'X', 0x1E};
  EXPECT_EQ(pc::RenderFrame(before, after, false), "\x1b[5;11H\x1b[0;1;33;44mX\x1b[H");
}

TEST(Renderer, ColourIsSentOnlyWhenItChanges) {
  Frame before;
  Frame after = before;
  for (int x = 0; x < 6; ++x)
    after.cells[2][x] = pc::Cell{static_cast<uint8_t>('a' + x), 0x1E};
  for (int x = 6; x < 9; ++x)
    after.cells[2][x] = pc::Cell{'z', 0x1A};
  after.cursorColumn = 9;
  after.cursorRow = 2;
  EXPECT_EQ(pc::RenderFrame(before, after, false),
            "\x1b[3H\x1b[0;1;33;44mabcdef\x1b[0;1;32;44mzzz");
}

TEST(Renderer, ShortGapsAreRedrawnRatherThanSkipped) {
  Frame before;
  for (int x = 0; x < 10; ++x)
    before.cells[0][x] = pc::Cell{'.', 0x07};
  Frame after = before;
  after.cells[0][0].ch = 'a';
  after.cells[0][2].ch = 'b';  // one unchanged cell between: cheaper to draw it than to move
  after.cells[0][9].ch = 'c';  // six between: a forward move
  EXPECT_EQ(pc::RenderFrame(before, after, false), "\x1b[0;37;40ma.b\x1b[6Cc\r");
}

TEST(Renderer, GlyphInTheLastColumnIsFollowedByAnAbsoluteMove) {
  Frame before;
  Frame after = before;
  after.cells[3][79].ch = 'e';
  after.cells[4][0].ch = 's';
  after.cells[24][79].ch = 'z';
  AnsiScreen s;
  s.Feed(pc::RenderFrame(Frame{}, before, true));
  const std::string out = pc::RenderFrame(before, after, false);
  EXPECT_NE(out.find("e\x1b[5Hs"), std::string::npos) << out;
  s.Feed(out);
  ExpectShows(s, after, "last column");
}

TEST(Renderer, CursorShownAndHiddenByItsShape) {
  Frame shown;
  Frame hidden = shown;
  hidden.cursorStart = 0x20;
  Frame emptyShape = shown;  // start below end: no cursor either
  emptyShape.cursorStart = 15;
  emptyShape.cursorEnd = 7;

  EXPECT_EQ(pc::RenderFrame(shown, hidden, false), "\x1b[?25l");
  EXPECT_EQ(pc::RenderFrame(hidden, shown, false), "\x1b[?25h");
  EXPECT_EQ(pc::RenderFrame(shown, emptyShape, false), "\x1b[?25l");
  // A new shape that is still visible changes nothing on the terminal.
  Frame block = shown;
  block.cursorStart = 0;
  EXPECT_EQ(pc::RenderFrame(shown, block, false), "");

  AnsiScreen s;
  s.Feed(pc::RenderFrame(Frame{}, hidden, true));
  EXPECT_FALSE(s.CursorShown());
  s.Feed(pc::RenderFrame(hidden, shown, false));
  EXPECT_TRUE(s.CursorShown());
}

TEST(Renderer, CursorMovesAloneWhenOnlyItMoved) {
  Frame before;
  before.cursorColumn = 10;
  before.cursorRow = 10;
  struct {
    int column, row;
    const char* bytes;
  } cases[] = {
      {11, 10, "\x1b[C"},      {15, 10, "\x1b[5C"}, {8, 10, "\x1b[2D"}, {10, 11, "\x1b[B"},
      {10, 7, "\x1b[3A"},      {0, 10, "\r"},       {0, 11, "\r\n"},    {0, 0, "\x1b[H"},
      {40, 20, "\x1b[21;41H"}, {0, 24, "\x1b[25H"},
  };
  for (const auto& c : cases) {
    Frame after = before;
    after.cursorColumn = static_cast<uint8_t>(c.column);
    after.cursorRow = static_cast<uint8_t>(c.row);
    EXPECT_EQ(pc::RenderFrame(before, after, false), c.bytes) << c.column << "," << c.row;
  }
}

TEST(Renderer, AnySequenceOfFramesEndsUpOnTheTerminal) {
  // Random edits, some to single cells, some to whole runs, with the cursor moving and
  // disappearing; after each frame's diff the terminal must show that frame exactly.
  std::mt19937 random(20240601);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Frame drawn;
  AnsiScreen s;
  s.Feed(pc::RenderFrame(Frame{}, drawn, true));
  for (int step = 0; step < 300; ++step) {
    Frame now = drawn;
    const int edits = 1 + pick(40);
    for (int e = 0; e < edits; ++e) {
      const int y = pick(kScreenRows);
      const int x = pick(kScreenColumns);
      const int run = pick(4) == 0 ? pick(kScreenColumns - x) + 1 : 1;
      const uint8_t attr = static_cast<uint8_t>(pick(3) == 0 ? pick(256) : 0x1E);
      for (int i = 0; i < run; ++i)
        now.cells[y][x + i] = pc::Cell{static_cast<uint8_t>(pick(256)), attr};
    }
    now.cursorColumn = static_cast<uint8_t>(pick(kScreenColumns));
    now.cursorRow = static_cast<uint8_t>(pick(kScreenRows));
    now.cursorStart = pick(5) == 0 ? 0x20 : 14;
    s.Feed(pc::RenderFrame(drawn, now, false));
    ExpectShows(s, now, "step " + std::to_string(step));
    if (HasFailure()) break;
    drawn = now;
  }
}

}  // namespace
