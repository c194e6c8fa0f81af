// A small model of a terminal screen, for tests that check what bytes sent to a terminal look
// like once drawn: the local renderer's output, what a caller receives, or a tmux capture.
//
// It understands what our programs send: UTF-8 text, CR, LF, BS, BEL, cursor moves (CUP, CUU,
// CUD, CUF, CUB), clear screen and line (ED, EL), SGR colours (16 colours, bold, blink) and
// cursor visibility (?25h/l). It wraps at the right edge as xterm does (the wrap is held until
// the next glyph) and scrolls at the bottom. Everything else is counted as unexpected, so a test
// can assert that nothing else was sent. As a BBS terminal (AnsiBbs) it takes CP437 instead.
//
//   AnsiScreen s;                 // 80 x 25, light grey on black
//   s.Feed(bytes);
//   EXPECT_EQ(s.Row(3), "...");   // the glyphs of row 4 (0-based index), UTF-8
//   EXPECT_EQ(s.Attr(0, 3), 0x1E); // as a PC attribute byte
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class AnsiScreen {
 public:
  AnsiScreen(int columns = 80, int rows = 25);
  // A BBS terminal program (SyncTERM, NetRunner) instead of today's terminal emulator: every
  // byte 80h-FFh is a glyph of code page 437, and ESC[2J also moves the cursor home.
  static AnsiScreen AnsiBbs(int columns = 80, int rows = 25);

  // Bytes as a terminal receives them.
  void Feed(std::string_view bytes);
  // A capture from `tmux capture-pane -p -e`: rows separated by LF, each starting at column 1,
  // attributes carried over from row to row as tmux writes them.
  void FeedCapture(std::string_view capture);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // The glyph (UTF-8) at a 0-based cell, and its colours as a PC attribute byte: blink x 80h +
  // background x 10h + foreground (bold or 90-97 making the foreground bright).
  const std::string& Glyph(int column, int row) const { return cell(column, row).glyph; }
  uint8_t Attr(int column, int row) const { return cell(column, row).attr; }
  // A whole row's glyphs, or a part of it.
  std::string Row(int row, int fromColumn = 0, int count = -1) const;

  // Cursor, 0-based, and whether it is shown.
  int CursorColumn() const { return cursorColumn_; }
  int CursorRow() const { return cursorRow_; }
  bool CursorShown() const { return cursorShown_; }

  // What was received besides glyphs and the controls listed above.
  int UnexpectedControls() const { return unexpectedControls_; }    // raw C0/C1 bytes, DEL
  int UnexpectedSequences() const { return unexpectedSequences_; }  // escape sequences
  // Glyphs that had to use the held wrap at the right edge to reach the next row.
  int WrapsUsed() const { return wrapsUsed_; }
  // Relative moves (BS, LF, CUU, CUD, CUF, CUB) made while a wrap was held at the right edge:
  // terminals differ in where those go, so a renderer must use CR or an absolute move there.
  int MovesFromHeldWrap() const { return movesFromHeldWrap_; }
  int Bells() const { return bells_; }
  int Scrolls() const { return scrolls_; }

 private:
  struct Cell {
    std::string glyph = " ";
    uint8_t attr = 0x07;
  };
  Cell& cell(int column, int row) { return cells_[row * columns_ + column]; }
  const Cell& cell(int column, int row) const { return cells_[row * columns_ + column]; }
  uint8_t CurrentAttr() const;
  void Put(std::string glyph);
  void LineFeed();
  void Sequence(std::string_view params, char final, bool privateMode);
  void Sgr(std::string_view params);
  void FeedByte(uint8_t b);

  int columns_, rows_;
  bool ansiBbs_ = false;
  std::vector<Cell> cells_;
  int cursorColumn_ = 0, cursorRow_ = 0;
  bool wrapPending_ = false;
  bool cursorShown_ = true;
  int fg_ = 7, bg_ = 0;  // ANSI colour numbers
  bool bold_ = false, blink_ = false, bright_ = false;

  enum class State { kText, kEscape, kCsi, kUtf8 } state_ = State::kText;
  std::string seq_;
  std::string utf8_;
  size_t utf8Need_ = 0;

  int unexpectedControls_ = 0, unexpectedSequences_ = 0, wrapsUsed_ = 0, bells_ = 0, scrolls_ = 0;
  int movesFromHeldWrap_ = 0;
};
