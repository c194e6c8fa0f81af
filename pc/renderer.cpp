#include "pc/renderer.h"

#include <string_view>

#include "pc/cp437.h"

namespace pc {

namespace {

// PC colour numbers 0-7 (blue is 1, red is 4) to ANSI's (red is 1, blue is 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Where the terminal's cursor is while a frame is drawn. After a glyph in the last column the
// terminal holds the cursor in that column with a wrap pending, and what the next glyph does
// differs between terminals; the position then counts as unknown and the next cell is reached
// with an absolute move.
struct Pen {
  int column = -1;  // -1: unknown
  int row = -1;
  int attr = -1;  // -1: unknown
};

std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

std::string AbsoluteMove(int column, int row) {
  if (column == 0 && row == 0) return "\x1b[H";
  std::string s = "\x1b[" + std::to_string(row + 1);
  if (column != 0) s += ";" + std::to_string(column + 1);
  s += 'H';
  return s;
}

// The shortest bytes that take the cursor from the pen to (column, row).
std::string Move(const Pen& pen, int column, int row) {
  std::string best = AbsoluteMove(column, row);
  if (pen.column < 0) return best;
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  const int dx = column - pen.column;
  const int dy = row - pen.row;
  if (dy == 0 && dx > 0) consider(Csi(dx, 'C'));
  if (dy == 0 && dx < 0) consider(Csi(-dx, 'D'));
  if (dx == 0 && dy > 0) consider(Csi(dy, 'B'));
  if (dx == 0 && dy < 0) consider(Csi(-dy, 'A'));
  if (column == 0 && dy == 0) consider("\r");
  // The output is raw: LF only goes down, so CR LF is the start of the next row. The target
  // row exists on the screen, so the line feed cannot scroll.
  if (column == 0 && dy == 1) consider("\r\n");
  return best;
}

// Draws the cells of one row that differ from what the terminal shows, re-drawing short runs of
// unchanged cells in between when that is cheaper than a move.
void DrawRow(const Frame& drawn, const Frame& now, bool full, int row, Pen& pen, std::string& out) {
  auto changed = [&](int x) { return full || !(drawn.cells[row][x] == now.cells[row][x]); };
  for (int x = 0; x < kScreenColumns; ++x) {
    if (!changed(x)) continue;
    if (pen.row != row || pen.column != x) {
      std::string move = Move(pen, x, row);
      // Writing the unchanged cells between the pen and here moves the cursor too; use that
      // when they are all in the pen's colours and the bytes are fewer.
      if (pen.row == row && pen.column >= 0 && pen.column < x) {
        std::string glyphs;
        bool usable = true;
        for (int g = pen.column; g < x && usable; ++g) {
          usable = now.cells[row][g].attr == pen.attr;
          glyphs += Cp437ToUtf8(now.cells[row][g].ch);
        }
        if (usable && glyphs.size() <= move.size()) move = std::move(glyphs);
      }
      out += move;
      pen.column = x;
      pen.row = row;
    }
    const Cell& c = now.cells[row][x];
    if (pen.attr != c.attr) {
      out += "\x1b[" + SgrForAttribute(c.attr) + "m";
      pen.attr = c.attr;
    }
    // Every byte is drawn as its glyph, control bytes included: nothing in video memory can
    // reach the terminal as a control character.
    out += Cp437ToUtf8(c.ch);
    if (++pen.column >= kScreenColumns) pen.column = pen.row = -1;
  }
}

int ClampedColumn(const Frame& f) {
  return f.cursorColumn < kScreenColumns ? f.cursorColumn : kScreenColumns - 1;
}
int ClampedRow(const Frame& f) {
  return f.cursorRow < kScreenRows ? f.cursorRow : kScreenRows - 1;
}

}  // namespace

std::string SgrForAttribute(uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string s = "0";
  if (fg & 0x08) s += ";1";
  if (attr & 0x80) s += ";5";
  s += ";" + std::to_string(30 + kAnsiColour[fg & 0x07]);
  s += ";" + std::to_string(40 + kAnsiColour[bg]);
  return s;
}

std::string RenderFrame(const Frame& drawn, const Frame& now, bool full) {
  std::string out;
  const bool visible = CursorVisible(now);
  const bool visibilityChanged = full || visible != CursorVisible(drawn);
  // Hide before drawing, show after the cursor is in place, so it never flickers across.
  if (visibilityChanged && !visible) out += "\x1b[?25l";

  Pen pen;
  if (full) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    pen.column = pen.row = 0;
    pen.attr = -1;
  } else {
    // The last frame ended with the cursor at its position.
    pen.column = ClampedColumn(drawn);
    pen.row = ClampedRow(drawn);
  }
  for (int row = 0; row < kScreenRows; ++row)
    DrawRow(drawn, now, full, row, pen, out);

  const int column = ClampedColumn(now);
  const int row = ClampedRow(now);
  if (pen.column != column || pen.row != row) out += Move(pen, column, row);
  if (visibilityChanged && visible) out += "\x1b[?25h";
  return out;
}

}  // namespace pc
