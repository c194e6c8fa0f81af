#include "pc/codec/renderer.h"

#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "pc/codec/cp437.h"

namespace pc {

namespace {

// PC colour numbers 0-7 (blue is 1, red is 4) to ANSI's (red is 1, blue is 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kBright = 0x08;
constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kLightGrey = 0x07;
constexpr int kCells = kScreenColumns * kScreenRows;

// Fewer changed cells than this cannot pay for an erase below.
constexpr int kEraseBelowMinimumGain = 8;

const char kEraseRow[] = "\x1b[K";
const char kEraseBelow[] = "\x1b[J";

bool IsBlank(const Cell& c) {
  return c.ch == ' ' || c.ch == 0;
}
int Background(int attr) {
  return (attr >> 4) & 0x07;
}

// What the sysop sees of a cell: a glyph in its colours, or for a blank, only its background
// (blink and a foreground show nothing on a blank).
bool LooksSame(const Cell& a, const Cell& b) {
  if (a == b) return true;
  return IsBlank(a) && IsBlank(b) && ((a.attr ^ b.attr) & 0x70) == 0;
}

// Whether `target`'s glyph written in the colours `attr` shows as `target`.
bool Shows(int attr, const Cell& target) {
  if (attr < 0) return false;
  return IsBlank(target) ? Background(attr) == Background(target.attr) : attr == target.attr;
}

// The UTF-8 bytes of every CP437 glyph, made once: the renderer appends thousands of them.
struct Glyph {
  char bytes[4];
  uint8_t length;
};
const Glyph& GlyphOf(uint8_t ch) {
  static const auto table = [] {
    std::array<Glyph, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const std::string utf8 = Cp437ToUtf8(static_cast<uint8_t>(b));
      t[b].length = static_cast<uint8_t>(utf8.copy(t[b].bytes, sizeof t[b].bytes));
    }
    return t;
  }();
  return table[ch];
}
void AppendGlyph(std::string& out, uint8_t ch) {
  const Glyph& g = GlyphOf(ch);
  out.append(g.bytes, g.length);
}

using Row = Cell[kScreenColumns];
struct Cells {
  Row rows[kScreenRows];
};

// The terminal's cursor and colours while a frame is drawn. After a glyph in the last column the
// terminal holds the cursor there with a wrap pending, and what a relative move or the next
// glyph does then differs between terminals: only a carriage return or an absolute move is
// used from there, and no glyph follows, so the bottom-right cell never scrolls the screen.
struct Pen {
  int column = -1;  // -1: not known
  int row = -1;
  bool wrapPending = false;
  int attr = -1;  // -1: not known
  bool At(int x, int y) const { return column == x && row == y && !wrapPending; }
};

void AppendCsi(std::string& s, int n, char final) {
  s += "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
}

std::string AbsoluteMove(int column, int row) {
  std::string s = "\x1b[";
  if (column != 0 || row != 0) s += std::to_string(row + 1);
  if (column != 0) s += ";" + std::to_string(column + 1);
  s += 'H';
  return s;
}

// Along the row from a known column. Backspaces are shorter than a CUB for up to three columns.
std::string Sideways(int from, int to) {
  std::string s;
  if (to > from) AppendCsi(s, to - from, 'C');
  if (to < from && from - to <= 3) s.assign(static_cast<size_t>(from - to), '\b');
  if (to < from && from - to > 3) AppendCsi(s, from - to, 'D');
  return s;
}

// Up or down, keeping the column. The output is raw, so a line feed only goes down; the target
// row is on the screen, so it never scrolls.
std::string Vertical(int from, int to) {
  std::string s;
  if (to > from && to - from <= 3) s.assign(static_cast<size_t>(to - from), '\n');
  if (to > from && to - from > 3) AppendCsi(s, to - from, 'B');
  if (to < from) AppendCsi(s, from - to, 'A');
  return s;
}

// The shortest bytes that take the cursor from the pen to (column, row).
std::string Move(const Pen& pen, int column, int row) {
  std::string best = AbsoluteMove(column, row);
  if (pen.column < 0) return best;
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (!pen.wrapPending) consider(Vertical(pen.row, row) + Sideways(pen.column, column));
  consider("\r" + Vertical(pen.row, row) + Sideways(0, column));
  return best;
}

char Digit(int n) {
  return static_cast<char>('0' + n);
}

std::string FullSgr(uint8_t to) {
  if (to == kLightGrey) return "\x1b[m";
  std::string s = "\x1b[0";
  if (to & kBright) s += ";1";
  if (to & kBlink) s += ";5";
  if ((to & 0x07) != 0x07) s += {';', '3', Digit(kAnsiColour[to & 0x07])};
  if (Background(to) != 0) s += {';', '4', Digit(kAnsiColour[Background(to)])};
  return s + 'm';
}

std::string DeltaSgr(uint8_t from, uint8_t to) {
  std::string p;
  auto add = [&p](std::string_view part) {
    if (!p.empty()) p += ';';
    p += part;
  };
  if ((from & kBright) && !(to & kBright)) add("22");
  if (!(from & kBright) && (to & kBright)) add("1");
  if ((from & kBlink) && !(to & kBlink)) add("25");
  if (!(from & kBlink) && (to & kBlink)) add("5");
  const char fore[] = {'3', Digit(kAnsiColour[to & 0x07]), 0};
  const char back[] = {'4', Digit(kAnsiColour[Background(to)]), 0};
  if ((from & 0x07) != (to & 0x07)) add(fore);
  if (Background(from) != Background(to)) add(back);
  return "\x1b[" + p + "m";
}

// The length of SgrBytes(from, to), without building it.
size_t SgrLength(int from, uint8_t to) {
  if (from == to) return 0;
  size_t full = 3;  // ESC [ m
  if (to != kLightGrey) {
    full += 1 + ((to & kBright) ? 2 : 0) + ((to & kBlink) ? 2 : 0) + ((to & 0x07) != 0x07 ? 3 : 0) +
            (Background(to) != 0 ? 3 : 0);
  }
  if (from < 0) return full;
  size_t delta = 2;  // ESC [ ... m, less the first separator
  if ((from ^ to) & kBright) delta += (from & kBright) ? 3 : 2;
  if ((from ^ to) & kBlink) delta += (from & kBlink) ? 3 : 2;
  if ((from ^ to) & 0x07) delta += 3;
  if ((from ^ to) & 0x70) delta += 3;
  return delta < full ? delta : full;
}

// The colours to draw a blank of background `background` in, coming from `from`, when the
// glyph drawn right after it wants `next` (-1: none): that glyph's own colours when they have
// the same background, else whatever gets there in the fewest bytes.
uint8_t BlankAttr(int from, int background, int next) {
  auto cost = [&](uint8_t attr) {
    return SgrLength(from, attr) + (next >= 0 ? SgrLength(attr, static_cast<uint8_t>(next)) : 0);
  };
  uint8_t best = static_cast<uint8_t>(kLightGrey | background << 4);
  if (next >= 0 && Background(next) == background && cost(static_cast<uint8_t>(next)) <= cost(best))
    best = static_cast<uint8_t>(next);
  if (from >= 0) {
    const uint8_t keep = static_cast<uint8_t>((from & ~0x70) | background << 4);
    if (cost(keep) < cost(best)) best = keep;
  }
  return best;
}

// The colours of the next glyph drawn after column x in the same run of cells to draw, or -1.
int NextGlyphAttr(const Row& shown, const Row& target, int x, int end) {
  for (int g = x + 1; g < end; ++g) {
    if (LooksSame(shown[g], target[g])) return -1;
    if (!IsBlank(target[g])) return target[g].attr;
  }
  return -1;
}

// Brings the pen to (x, y): by a move, or on the same row by writing the cells in between again
// when they show the same in the pen's colours and that is not longer.
void MoveTo(Pen& pen, int x, int y, const Row& target, std::string& out) {
  if (pen.At(x, y)) return;
  std::string move = Move(pen, x, y);
  if (pen.row == y && pen.column >= 0 && !pen.wrapPending && pen.column < x) {
    std::string glyphs;
    bool usable = true;
    for (int g = pen.column; g < x && usable; ++g) {
      usable = Shows(pen.attr, target[g]);
      AppendGlyph(glyphs, target[g].ch);
      usable = usable && glyphs.size() <= move.size();
    }
    if (usable) move = std::move(glyphs);
  }
  out += move;
  pen.column = x;
  pen.row = y;
  pen.wrapPending = false;
}

void SetAttr(Pen& pen, uint8_t attr, std::string& out) {
  out += SgrBytes(pen.attr, attr);
  pen.attr = attr;
}

// Draws the cells of row y in [from, end) that look different from what the terminal shows.
void DrawCells(Pen& pen, const Row& shown, const Row& target, int y, int from, int end,
               std::string& out) {
  for (int x = from; x < end; ++x) {
    const Cell& t = target[x];
    if (LooksSame(shown[x], t)) continue;
    MoveTo(pen, x, y, target, out);
    if (!Shows(pen.attr, t)) {
      const int next = NextGlyphAttr(shown, target, x, end);
      SetAttr(pen, IsBlank(t) ? BlankAttr(pen.attr, Background(t.attr), next) : t.attr, out);
    }
    // Every byte is drawn as its glyph, control bytes included: nothing in video memory can
    // reach the terminal as a control character.
    AppendGlyph(out, t.ch);
    if (x == kScreenColumns - 1)
      pen.wrapPending = true;
    else
      ++pen.column;
  }
}

// Goes to (x, y) and sets colours of background `background` for an erase there. The colours
// are those of the first glyph drawn after the erase on the row when it has that background;
// with none, those the frame ends in (`finish`).
void PrepareErase(Pen& pen, int x, int y, int background, const Row& target, uint8_t finish,
                  std::string& out) {
  MoveTo(pen, x, y, target, out);
  const Cell blank{' ', static_cast<uint8_t>(background << 4)};
  int next = finish;
  for (int g = x; g < kScreenColumns; ++g)
    if (!LooksSame(blank, target[g])) {
      next = IsBlank(target[g]) ? -1 : target[g].attr;
      break;
    }
  if (pen.attr < 0 || Background(pen.attr) != background)
    SetAttr(pen, BlankAttr(pen.attr, background, next), out);
}

// Row y with an erase to its end at column e in background `background`, then what differs from
// the blanks.
std::string DrawRowErasing(Pen& pen, const Row& shown, const Row& target, int y, int e,
                           int background, uint8_t finish) {
  std::string s;
  DrawCells(pen, shown, target, y, 0, e, s);
  PrepareErase(pen, e, y, background, target, finish, s);
  s += kEraseRow;
  Row erased;
  for (int x = 0; x < kScreenColumns; ++x)
    erased[x] = x < e ? target[x] : Cell{' ', static_cast<uint8_t>(pen.attr)};
  DrawCells(pen, erased, target, y, e, kScreenColumns, s);
  return s;
}

// Draws row y, with an erase to the end of the row where that is shorter.
void DrawRow(Pen& pen, const Row& shown, const Row& target, int y, uint8_t finish,
             std::string& out) {
  int first = -1;
  for (int x = 0; x < kScreenColumns && first < 0; ++x)
    if (!LooksSame(shown[x], target[x])) first = x;
  if (first < 0) return;

  // Where to erase from, for each background: the first cell to draw, the first blank of that
  // background to draw, and the first cell to draw in the blanks of that background that end
  // the row.
  int firstBlank[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int firstInTail = -1;
  int tailBackground = -1;
  for (int x = kScreenColumns - 1; x >= 0 && IsBlank(target[x]); --x) {
    if (tailBackground < 0) tailBackground = Background(target[x].attr);
    if (Background(target[x].attr) != tailBackground) break;
    if (!LooksSame(shown[x], target[x])) firstInTail = x;
  }
  for (int x = kScreenColumns - 1; x >= first; --x)
    if (IsBlank(target[x]) && !LooksSame(shown[x], target[x]))
      firstBlank[Background(target[x].attr)] = x;

  Pen bestPen = pen;
  std::string best;
  DrawCells(bestPen, shown, target, y, first, kScreenColumns, best);
  for (int background = 0; background < 8; ++background) {
    if (firstBlank[background] < 0) continue;
    const int inTail = background == tailBackground ? firstInTail : -1;
    const int starts[] = {first, firstBlank[background], inTail};
    for (int i = 0; i < 3; ++i) {
      const int e = starts[i];
      if (e < 0 || (i > 0 && e == starts[0]) || (i > 1 && e == starts[1])) continue;
      Pen p = pen;
      std::string s = DrawRowErasing(p, shown, target, y, e, background, finish);
      if (s.size() < best.size()) {
        best = std::move(s);
        bestPen = p;
      }
    }
  }
  out += best;
  pen = bestPen;
}

// Where an erase of everything below (from a cell on) saves the most cells, as a raster index
// and a background; index -1 when none is worth trying.
struct EraseBelow {
  int index = -1;
  int background = 0;
};

EraseBelow BestEraseBelow(const Cells& shown, const Frame& now) {
  EraseBelow best;
  // Per cell: whether it must be drawn as things are, and the background it has if it is a
  // blank (-1 if not).
  bool differs[kCells];
  int8_t blankBackground[kCells];
  int changed = 0;
  bool backgroundUsed[8] = {};
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns; ++x) {
      const int i = y * kScreenColumns + x;
      const Cell& target = now.cells[y][x];
      differs[i] = !LooksSame(shown.rows[y][x], target);
      changed += differs[i] ? 1 : 0;
      blankBackground[i] = static_cast<int8_t>(IsBlank(target) ? Background(target.attr) : -1);
      if (differs[i] && blankBackground[i] >= 0) backgroundUsed[blankBackground[i]] = true;
    }
  if (changed < kEraseBelowMinimumGain) return best;
  int bestGain = kEraseBelowMinimumGain - 1;
  for (int background = 0; background < 8; ++background) {
    if (!backgroundUsed[background]) continue;
    // After the erase a cell needs drawing when it is not such a blank; before, when it changed.
    int gain = 0;
    for (int i = kCells - 1; i >= 0; --i) {
      gain += (differs[i] ? 1 : 0) - (blankBackground[i] == background ? 0 : 1);
      if (gain > bestGain) {
        bestGain = gain;
        best = EraseBelow{i, background};
      }
    }
  }
  return best;
}

// Draws every row that differs, with an erase of everything below at `erase` if it is set.
std::string DrawRows(Pen& pen, Cells shown, const Frame& now, EraseBelow erase) {
  std::string out;
  const uint8_t finish = now.cells[kScreenRows - 1][kScreenColumns - 1].attr;
  const int eraseRow = erase.index < 0 ? kScreenRows : erase.index / kScreenColumns;
  for (int y = 0; y < kScreenRows; ++y) {
    if (y == eraseRow) {
      const int e = erase.index % kScreenColumns;
      DrawCells(pen, shown.rows[y], now.cells[y], y, 0, e, out);
      PrepareErase(pen, e, y, erase.background, now.cells[y], finish, out);
      out += kEraseBelow;
      for (int x = 0; x < kScreenColumns; ++x)
        shown.rows[y][x] = x < e ? now.cells[y][x] : Cell{' ', static_cast<uint8_t>(pen.attr)};
      for (int below = y + 1; below < kScreenRows; ++below)
        for (Cell& c : shown.rows[below])
          c = Cell{' ', static_cast<uint8_t>(pen.attr)};
    }
    DrawRow(pen, shown.rows[y], now.cells[y], y, finish, out);
  }
  return out;
}

int ClampedColumn(const Frame& f) {
  return f.cursorColumn < kScreenColumns ? f.cursorColumn : kScreenColumns - 1;
}
int ClampedRow(const Frame& f) {
  return f.cursorRow < kScreenRows ? f.cursorRow : kScreenRows - 1;
}

// The background most blanks of the frame have: what a full redraw clears the screen to.
int CommonBackground(const Frame& f) {
  int count[8] = {};
  for (const auto& row : f.cells)
    for (const Cell& c : row)
      if (IsBlank(c)) ++count[Background(c.attr)];
  int best = 0;
  for (int b = 1; b < 8; ++b)
    if (count[b] > count[best]) best = b;
  return best;
}

}  // namespace

std::string SgrBytes(int from, uint8_t to) {
  if (from == to) return std::string();
  std::string full = FullSgr(to);
  if (from < 0) return full;
  std::string delta = DeltaSgr(static_cast<uint8_t>(from), to);
  return delta.size() < full.size() ? delta : full;
}

std::string RenderFrame(const Frame& drawn, const Frame& now, bool full) {
  std::string out;
  // Most refreshes find nothing changed (every wait point refreshes, and a waiting door passes
  // many), and a frame is plain bytes: one comparison of them settles it.
  static_assert(std::has_unique_object_representations_v<Frame>);
  if (!full && std::memcmp(&drawn, &now, sizeof(Frame)) == 0) return out;
  const bool visible = CursorVisible(now);
  const bool visibilityChanged = full || visible != CursorVisible(drawn);
  // Hide before drawing, show after the cursor is in place, so it never flickers across.
  if (visibilityChanged && !visible) out += "\x1b[?25l";

  Pen pen;
  Cells shown;
  if (full) {
    // Nothing on the terminal is known: clear it to the background most blanks have.
    const uint8_t attr =
        BlankAttr(-1, CommonBackground(now), now.cells[kScreenRows - 1][kScreenColumns - 1].attr);
    out += SgrBytes(-1, attr);
    out += "\x1b[H";
    out += kEraseBelow;
    pen = Pen{0, 0, false, attr};
    for (auto& row : shown.rows)
      for (Cell& c : row)
        c = Cell{' ', attr};
  } else {
    // The last frame ended with the cursor at its position, in the colours of its last cell.
    pen = Pen{ClampedColumn(drawn), ClampedRow(drawn), false,
              drawn.cells[kScreenRows - 1][kScreenColumns - 1].attr};
    for (int y = 0; y < kScreenRows; ++y)
      for (int x = 0; x < kScreenColumns; ++x)
        shown.rows[y][x] = drawn.cells[y][x];
  }

  Pen plain = pen;
  std::string rows = DrawRows(plain, shown, now, EraseBelow{});
  if (const EraseBelow erase = BestEraseBelow(shown, now); erase.index >= 0) {
    Pen erasing = pen;
    std::string other = DrawRows(erasing, shown, now, erase);
    if (other.size() < rows.size()) {
      rows = std::move(other);
      plain = erasing;
    }
  }
  pen = plain;
  out += rows;

  SetAttr(pen, now.cells[kScreenRows - 1][kScreenColumns - 1].attr, out);
  const int column = ClampedColumn(now);
  const int row = ClampedRow(now);
  if (!pen.At(column, row)) out += Move(pen, column, row);
  if (visibilityChanged && visible) out += "\x1b[?25h";
  return out;
}

}  // namespace pc
