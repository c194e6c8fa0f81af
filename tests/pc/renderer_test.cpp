#include "pc/codec/renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "pc/codec/cp437.h"
#include "tests/support/ansi_screen.h"
#include "tests/support/frame_check.h"

namespace {

using pc::Frame;
using pc::kScreenColumns;
using pc::kScreenRows;

// Checks that the terminal model shows exactly the frame as the sysop sees it, the cursor and
// its visibility, and that nothing but plain drawing was sent: no stray control or sequence, no
// glyph or relative move that relies on the held wrap at the right edge, no scroll.
void ExpectShows(const AnsiScreen& s, const Frame& f, const std::string& where) {
  EXPECT_TRUE(ShowsFrame(s, f)) << where;
  EXPECT_EQ(s.CursorColumn(), f.cursorColumn) << where;
  EXPECT_EQ(s.CursorRow(), f.cursorRow) << where;
  EXPECT_EQ(s.CursorShown(), pc::CursorVisible(f)) << where;
  EXPECT_EQ(s.UnexpectedControls(), 0) << where;
  EXPECT_EQ(s.UnexpectedSequences(), 0) << where;
  EXPECT_EQ(s.WrapsUsed(), 0) << where;
  EXPECT_EQ(s.MovesFromHeldWrap(), 0) << where;
  EXPECT_EQ(s.Scrolls(), 0) << where;
}

void Fill(Frame& f, int row, uint8_t attr) {
  for (pc::Cell& c : f.cells[row])
    c = pc::Cell{' ', attr};
}

void Put(Frame& f, int column, int row, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    f.cells[row][column + static_cast<int>(i)] = pc::Cell{static_cast<uint8_t>(text[i]), attr};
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

// A door's screen while it waits: a few lines of text, the status line in light grey on blue on
// the bottom row, the cursor parked at column 33 of row 21.
Frame WaitingDoor(const std::string& timeLeft) {
  Frame f;
  Put(f, 20, 20, "Press [ENTER] To Return To The Copper Kettle BBS", 0x0F);
  Fill(f, 24, 0x17);
  Put(f, 0, 24, "JOHN SMITH", 0x17);
  Put(f, 21, 24, "Another Korvex 7.0 Door Game - Node 1", 0x17);
  Put(f, 73, 24, timeLeft, 0x17);
  f.cursorColumn = 32;
  f.cursorRow = 20;
  return f;
}

TEST(Renderer, SgrBytesAreTheShorterOfAChangeAndAFullSetting) {
  struct {
    int from;
    uint8_t to;
    const char* bytes;
  } cases[] = {
      // Colours not known: a full setting from a reset, light grey and black left unsaid.
      {-1, 0x07, "\x1b[m"},
      {-1, 0x1E, "\x1b[0;1;33;44m"},
      {-1, 0x0A, "\x1b[0;1;32m"},
      {-1, 0x12, "\x1b[0;32;44m"},
      {-1, 0x70, "\x1b[0;30;47m"},
      {-1, 0x8F, "\x1b[0;1;5m"},
      {-1, 0xCE, "\x1b[0;1;5;33;41m"},
      {-1, 0x04, "\x1b[0;31m"},
      {-1, 0x01, "\x1b[0;34m"},
      {-1, 0x06, "\x1b[0;33m"},
      {-1, 0x08, "\x1b[0;1;30m"},
      {-1, 0x5D, "\x1b[0;1;35;45m"},
      {-1, 0x6B, "\x1b[0;1;36;43m"},
      // Known colours: only what changes, when that is shorter.
      {0x1E, 0x1E, ""},
      {0x1E, 0x1A, "\x1b[32m"},
      {0x1A, 0x3A, "\x1b[46m"},
      {0x07, 0x0F, "\x1b[1m"},
      {0x0F, 0x07, "\x1b[m"},    // a reset is shorter than turning bold off
      {0x1F, 0x17, "\x1b[22m"},  // bright off on blue: 22 beats 0;44
      {0x17, 0x1E, "\x1b[1;33m"},
      {0x07, 0x87, "\x1b[5m"},
      {0x97, 0x17, "\x1b[25m"},
      {0x9F, 0x1F, "\x1b[25m"},
      {0x0F, 0x1E, "\x1b[33;44m"},
      {0x1E, 0x0F, "\x1b[0;1m"},  // 37;40 would be two bytes more
      {0x1E, 0x07, "\x1b[m"},
      {0x3A, 0x1E, "\x1b[33;44m"},
      {0x07, 0x1E, "\x1b[1;33;44m"},  // 10 bytes; the full setting takes 12
      {0x8F, 0x61, "\x1b[0;34;43m"},  // a full setting beats 22;25;34;43
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::SgrBytes(c.from, c.to), c.bytes) << c.from << " to " << std::hex << int(c.to);
}

TEST(Renderer, FullRedrawDrawsEveryCellAsItsGlyph) {
  const Frame f = EveryByteInEveryColour();
  AnsiScreen s;
  s.Feed("garbage left on the terminal\x1b[5;5H\x1b[1;44mmore");
  s.Feed(pc::RenderFrame(Frame{}, f, true));
  ExpectShows(s, f, "full redraw");
}

TEST(Renderer, AFullRedrawOfAnEmptyScreenIsAClear) {
  EXPECT_EQ(pc::RenderFrame(Frame{}, Frame{}, true), "\x1b[m\x1b[H\x1b[J\x1b[?25h");
  // A screen mostly blue is cleared to blue.
  Frame blue;
  for (int y = 0; y < kScreenRows; ++y)
    Fill(blue, y, 0x1F);
  Put(blue, 0, 0, "Hi", 0x1F);
  blue.cursorColumn = 2;
  EXPECT_EQ(pc::RenderFrame(Frame{}, blue, true), "\x1b[0;1;44m\x1b[H\x1b[JHi\x1b[?25h");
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

TEST(Renderer, ABlankThatOnlyChangesColoursTheSysopCannotSeeSendsNothing) {
  Frame before;
  Fill(before, 3, 0x17);
  Frame after = before;
  after.cells[3][5].attr = 0x1E;  // another foreground on a blank
  after.cells[3][6].attr = 0x97;  // blinking, still a blank
  after.cells[3][7].ch = 0;       // a zero byte shows as a blank too
  EXPECT_EQ(pc::RenderFrame(before, after, false), "");
  after.cells[3][8].attr = 0x27;  // another background is seen
  EXPECT_NE(pc::RenderFrame(before, after, false), "");
}

TEST(Renderer, OneChangedCellIsOneMoveOneColourOneGlyph) {
  Frame before;
  Frame after = before;
  after.cells[4][10] = pc::Cell{'X', 0x1E};
  // The frame ends in the bottom-right cell's colours, light grey on black here.
  EXPECT_EQ(pc::RenderFrame(before, after, false), "\x1b[5;11H\x1b[1;33;44mX\x1b[m\x1b[H");
}

TEST(Renderer, AStatusLineTickIsAMoveTheDigitAndTheMoveBack) {
  const Frame before = WaitingDoor("59:59");
  const Frame after = WaitingDoor("59:58");
  EXPECT_EQ(pc::RenderFrame(before, after, false), "\x1b[25;78H8\x1b[21;33H");
  // Ten seconds, a minute: only the digits that change.
  EXPECT_EQ(pc::RenderFrame(WaitingDoor("59:50"), WaitingDoor("59:49"), false),
            "\x1b[25;77H49\x1b[21;33H");
  EXPECT_EQ(pc::RenderFrame(WaitingDoor("59:00"), WaitingDoor("58:59"), false),
            "\x1b[25;75H8:59\x1b[21;33H");
  // 10:00 to 9:59: one digit fewer, the cell after the time becomes blank.
  const std::string shorter = pc::RenderFrame(WaitingDoor("10:00"), WaitingDoor("9:59 "), false);
  EXPECT_EQ(shorter, "\x1b[25;74H9:59 \x1b[21;33H");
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
  EXPECT_EQ(pc::RenderFrame(before, after, false), "\n\n\x1b[1;33;44mabcdef\x1b[32mzzz\x1b[m");
}

TEST(Renderer, ShortGapsAreRedrawnRatherThanSkipped) {
  Frame before;
  for (int x = 0; x < 10; ++x)
    before.cells[0][x] = pc::Cell{'.', 0x07};
  Frame after = before;
  after.cells[0][0].ch = 'a';
  after.cells[0][2].ch = 'b';  // one unchanged cell between: cheaper to draw it than to move
  after.cells[0][9].ch = 'c';  // six between: a forward move
  EXPECT_EQ(pc::RenderFrame(before, after, false), "a.b\x1b[6Cc\r");
}

TEST(Renderer, AfterTheLastColumnOnlyACarriageReturnOrAnAbsoluteMove) {
  Frame before;
  Frame after = before;
  after.cells[3][79].ch = 'e';
  after.cells[4][0].ch = 's';
  after.cells[24][79].ch = 'z';
  after.cells[10][79].ch = 'q';
  after.cursorColumn = 79;
  after.cursorRow = 10;
  AnsiScreen s;
  s.Feed(pc::RenderFrame(Frame{}, before, true));
  const std::string out = pc::RenderFrame(before, after, false);
  EXPECT_EQ(out, "\x1b[4;80He\r\ns\x1b[11;80Hq\x1b[25;80Hz\x1b[11;80H");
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

TEST(Renderer, CursorMovesByTheShortestForm) {
  Frame before;
  before.cursorColumn = 10;
  before.cursorRow = 10;
  struct {
    int column, row;
    const char* bytes;
  } cases[] = {
      {11, 10, "\x1b[C"},      {15, 10, "\x1b[5C"}, {9, 10, "\b"},
      {8, 10, "\b\b"},         {7, 10, "\b\b\b"},   {5, 10, "\x1b[5D"},
      {1, 10, "\x1b[9D"},      {10, 11, "\n"},      {10, 13, "\n\n\n"},
      {10, 14, "\x1b[4B"},     {10, 9, "\x1b[A"},   {10, 7, "\x1b[3A"},
      {0, 10, "\r"},           {0, 11, "\r\n"},     {2, 11, "\n\x1b[8D"},
      {12, 12, "\n\n\x1b[2C"}, {0, 0, "\x1b[H"},    {40, 20, "\x1b[21;41H"},
      {0, 24, "\x1b[25H"},     {5, 0, "\x1b[1;6H"}, {79, 24, "\x1b[25;80H"},
  };
  for (const auto& c : cases) {
    Frame after = before;
    after.cursorColumn = static_cast<uint8_t>(c.column);
    after.cursorRow = static_cast<uint8_t>(c.row);
    EXPECT_EQ(pc::RenderFrame(before, after, false), c.bytes) << c.column << "," << c.row;
  }
}

TEST(Renderer, ARowThatEndsInBlanksIsErasedToItsEnd) {
  // Row 5 in yellow on blue, its text cut short.
  struct {
    uint8_t bottomRight;  // the colours the terminal is in between frames
    const char* bytes;
  } cases[] = {
      {0x17, "\x1b[5;22H\x1b[K\x1b[H"},                // already on blue: nothing to set
      {0x07, "\x1b[5;22H\x1b[44m\x1b[K\x1b[m\x1b[H"},  // blue for the erase, then back
  };
  for (const auto& c : cases) {
    Frame before;
    before.cells[24][79].attr = c.bottomRight;
    Fill(before, 4, 0x1E);
    Put(before, 10, 4, "Encarta 97 and more text", 0x1E);
    Frame after = before;
    Fill(after, 4, 0x1E);
    Put(after, 10, 4, "Encarta 97", 0x1E);
    const std::string out = pc::RenderFrame(before, after, false);
    EXPECT_EQ(out, c.bytes);
    AnsiScreen s;
    s.Feed(pc::RenderFrame(Frame{}, before, true));
    s.Feed(out);
    ExpectShows(s, after, "erase to the end of the row");
  }
}

TEST(Renderer, ANewRowOfAnotherBackgroundIsErasedFirstThenWritten) {
  // The status line's first drawing: the row goes blue, then the name and the time on it.
  Frame before;
  Frame after;
  Fill(after, 24, 0x17);
  Put(after, 0, 24, "JOHN SMITH", 0x17);
  Put(after, 73, 24, "60:00", 0x17);
  const std::string out = pc::RenderFrame(before, after, false);
  EXPECT_EQ(out, "\x1b[25H\x1b[44m\x1b[KJOHN SMITH\x1b[63C60:00\x1b[H");
  AnsiScreen s;
  s.Feed(pc::RenderFrame(Frame{}, before, true));
  s.Feed(out);
  ExpectShows(s, after, "status line");
}

TEST(Renderer, AScreenThatEndsInBlanksIsErasedBelow) {
  Frame before;
  for (int y = 0; y < kScreenRows; ++y)
    Put(before, 0, y, std::string(80, 'x'), 0x07);
  // Everything below row 2 goes: one erase.
  Frame after;
  Put(after, 0, 0, std::string(80, 'x'), 0x07);
  Put(after, 0, 1, std::string(80, 'x'), 0x07);
  EXPECT_EQ(pc::RenderFrame(before, after, false), "\n\n\x1b[J\x1b[H");
  // A clear to white on blue: the erase in the colours the frame ends in.
  Frame blue;
  for (int y = 0; y < kScreenRows; ++y)
    Fill(blue, y, 0x1F);
  EXPECT_EQ(pc::RenderFrame(before, blue, false), "\x1b[1;44m\x1b[J");
  for (const Frame* f : {&after, &blue}) {
    AnsiScreen s;
    s.Feed(pc::RenderFrame(Frame{}, before, true));
    s.Feed(pc::RenderFrame(before, *f, false));
    ExpectShows(s, *f, "erase below");
  }
}

// Frames as the programs make them: text in runs of one colour, rows and windows cleared in a
// colour, a window scrolled up, the status line's clock, odd single cells, the cursor moving and
// hiding; each edit drawn on the last frame.
class FrameMaker {
 public:
  explicit FrameMaker(uint32_t seed) : random_(seed) {}

  Frame Next(Frame f) {
    const int edits = 1 + Pick(6);
    for (int e = 0; e < edits; ++e)
      Edit(f);
    if (Pick(3) == 0) {
      f.cursorColumn = static_cast<uint8_t>(Pick(kScreenColumns));
      f.cursorRow = static_cast<uint8_t>(Pick(kScreenRows));
    }
    if (Pick(6) == 0) f.cursorStart = f.cursorStart == 0x20 ? 14 : 0x20;
    return f;
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  uint8_t Attr() {
    static const uint8_t common[] = {0x07, 0x0F, 0x1E, 0x1A, 0x17, 0x3A, 0x0A, 0x4F, 0x8E, 0x70};
    return Pick(4) == 0 ? static_cast<uint8_t>(Pick(256)) : common[Pick(10)];
  }
  uint8_t Byte() {
    switch (Pick(8)) {
      case 0:
        return static_cast<uint8_t>(Pick(256));  // control bytes, box drawing, 00h and FFh
      case 1:
        return ' ';
      default:
        return static_cast<uint8_t>('a' + Pick(26));
    }
  }

  void Edit(Frame& f) {
    const int y = Pick(kScreenRows);
    const int x = Pick(kScreenColumns);
    switch (Pick(9)) {
      case 0: {  // a run of text
        const uint8_t attr = Attr();
        for (int i = x, n = Pick(40); i < kScreenColumns && n > 0; ++i, --n)
          f.cells[y][i] = pc::Cell{Byte(), attr};
        break;
      }
      case 1: {  // clear to the end of a row
        const uint8_t attr = Attr();
        for (int i = x; i < kScreenColumns; ++i)
          f.cells[y][i] = pc::Cell{' ', attr};
        break;
      }
      case 2: {  // clear a window of rows
        const uint8_t attr = Attr();
        for (int r = y; r <= y + Pick(kScreenRows - y); ++r)
          for (pc::Cell& c : f.cells[r])
            c = pc::Cell{' ', attr};
        break;
      }
      case 3: {  // scroll rows 1-24 up one, a blank row at the bottom of the window
        for (int r = 0; r < kScreenRows - 2; ++r)
          for (int i = 0; i < kScreenColumns; ++i)
            f.cells[r][i] = f.cells[r + 1][i];
        for (pc::Cell& c : f.cells[kScreenRows - 2])
          c = pc::Cell{' ', Attr()};
        break;
      }
      case 4: {  // the status line's clock
        const std::string t = std::to_string(Pick(120)) + ":" + std::to_string(10 + Pick(50));
        for (int i = 73; i < kScreenColumns; ++i)
          f.cells[24][i] = pc::Cell{' ', 0x17};
        for (size_t i = 0; i < t.size(); ++i)
          f.cells[24][73 + i] = pc::Cell{static_cast<uint8_t>(t[i]), 0x17};
        break;
      }
      case 5:  // the last column, the bottom-right cell above all
        f.cells[Pick(2) == 0 ? 24 : y][79] = pc::Cell{Byte(), Attr()};
        break;
      default:  // single cells
        f.cells[y][x] = pc::Cell{Byte(), Attr()};
        break;
    }
  }

  std::mt19937 random_;
};

TEST(Renderer, AnySequenceOfFramesEndsUpOnTheTerminal) {
  for (uint32_t seed : {20240601u, 7u, 1996u}) {
    FrameMaker maker(seed);
    Frame drawn;
    AnsiScreen s;
    s.Feed(pc::RenderFrame(Frame{}, drawn, true));
    for (int step = 0; step < 250; ++step) {
      const Frame now = maker.Next(drawn);
      s.Feed(pc::RenderFrame(drawn, now, false));
      ExpectShows(s, now, "seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (HasFailure()) return;
      drawn = now;
    }
    // A full redraw over whatever the terminal shows ends up the same.
    AnsiScreen fresh;
    fresh.Feed("\x1b[1;5;45mleft over");
    fresh.Feed(pc::RenderFrame(Frame{}, drawn, true));
    ExpectShows(fresh, drawn, "full redraw, seed " + std::to_string(seed));
  }
}

}  // namespace
