// The terminal of a BBS caller, 80 x 25: it homes the cursor on ESC[2J,
// wraps at column 80, scrolls below row 25, and knows the sequences the kit sends (SGR with
// 0/1/5 and colours, cursor position, erase to end of line). Tests feed it what the caller
// received and look at the caller's screen.
#pragma once

#include <cstdint>
#include <string>

class CallerTerminal {
 public:
  CallerTerminal();
  void Feed(const std::string& bytes);

  // Row text (1-based), CP437 bytes, all 80 columns.
  std::string Row(int row) const;
  std::string Text(int x, int row, int length) const;
  // The PC attribute byte equivalent of what the cell was drawn in: bold makes the foreground
  // bright, blink sets 80h.
  uint8_t Attr(int x, int row) const;
  int CursorX() const { return x_ + 1; }
  int CursorY() const { return y_ + 1; }
  // Sequences the terminal did not understand (should stay empty).
  const std::string& Unknown() const { return unknown_; }

 private:
  void Put(uint8_t c);
  void Sequence(const std::string& params, char final);
  void Scroll();

  struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
  };
  Cell cells_[25][80];
  int x_ = 0, y_ = 0;
  int fore_ = 7, back_ = 0;
  bool bold_ = false, blink_ = false;
  int state_ = 0;  // 0 text, 1 after ESC, 2 in CSI
  std::string params_;
  std::string unknown_;
};
