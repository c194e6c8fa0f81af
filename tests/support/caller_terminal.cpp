/*
 * Runs received bytes through a three-state parser that draws them into an 80 x 25 grid of cells
 * or gathers an escape sequence and acts on it. The parser state outlives a call to Feed, so a
 * sequence may be split over two calls. Put draws with the colours and flags that Sequence last
 * set, and both move the same zero-based cursor. Sequences it does not recognise are added to
 * unknown_ instead of being drawn.
 */
#include "tests/support/caller_terminal.h"

#include <sstream>
#include <vector>

namespace {

// ANSI colour index (30-37 minus 30) to PC colour.
const int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

CallerTerminal::CallerTerminal() = default;

void CallerTerminal::Feed(const std::string& bytes) {
  for (unsigned char c : bytes) {
    if (state_ == 1) {
      if (c == '[') {
        state_ = 2;
        params_.clear();
      } else {
        unknown_ += "ESC ";
        unknown_ += static_cast<char>(c);
        state_ = 0;
      }
      continue;
    }
    if (state_ == 2) {
      if (c == '!' && params_.empty()) {  // the RIP query: a plain ANSI terminal ignores it
        state_ = 0;
        continue;
      }
      if ((c >= '0' && c <= '9') || c == ';' || c == '?') {
        params_ += static_cast<char>(c);
      } else {
        Sequence(params_, static_cast<char>(c));
        state_ = 0;
      }
      continue;
    }
    if (c == 0x1B) {
      state_ = 1;
      continue;
    }
    Put(c);
  }
}

void CallerTerminal::Scroll() {
  for (int r = 1; r < 25; ++r)
    for (int x = 0; x < 80; ++x)
      cells_[r - 1][x] = cells_[r][x];
  // The fresh bottom row takes the current background but always foreground 7: with back_ 1 its
  // attribute is 17h.
  for (int x = 0; x < 80; ++x)
    cells_[24][x] = Cell{' ', static_cast<uint8_t>(back_ << 4 | 7)};
}

void CallerTerminal::Put(uint8_t c) {
  switch (c) {
    case '\r':
      x_ = 0;
      return;
    case '\n':
      // A line feed keeps the column; only a carriage return goes back to the left edge.
      if (++y_ > 24) {
        y_ = 24;
        Scroll();
      }
      return;
    case '\b':
      if (x_ > 0) --x_;
      return;
    case 7:
      return;
    default: {
      const int fg = (fore_ & 7) + (bold_ ? 8 : 0);
      // Bold is added here and not kept in fore_, so it brightens colours set before or after it.
      // Blinking bold red on blue is 80h | 10h | 0Ch = 9Ch.
      cells_[y_][x_] = Cell{c, static_cast<uint8_t>((blink_ ? 0x80 : 0) | (back_ << 4) | fg)};
      // The wrap happens at once, so a character drawn in the last cell of row 25 scrolls the
      // screen.
      if (++x_ >= 80) {
        x_ = 0;
        if (++y_ > 24) {
          y_ = 24;
          Scroll();
        }
      }
    }
  }
}

void CallerTerminal::Sequence(const std::string& params, char final) {
  std::vector<int> n;
  std::stringstream ss(params);
  std::string item;
  // Empty parameters leave n empty, while an empty item between semicolons counts as 0: "1;;5"
  // gives 1, 0, 5.
  while (std::getline(ss, item, ';'))
    n.push_back(item.empty() ? 0 : std::stoi(item));
  switch (final) {
    case 'm':
      if (n.empty()) n.push_back(0);
      for (int p : n) {
        if (p == 0) {
          fore_ = 7;
          back_ = 0;
          bold_ = blink_ = false;
        } else if (p == 1) {
          bold_ = true;
        } else if (p == 5) {
          blink_ = true;
        } else if (p >= 30 && p <= 37) {
          // ANSI has red in bit 0 and blue in bit 2, the PC the reverse: 31 becomes 4.
          fore_ = kAnsiToPc[p - 30];
        } else if (p >= 40 && p <= 47) {
          back_ = kAnsiToPc[p - 40];
        } else {
          unknown_ += "SGR " + std::to_string(p) + " ";
        }
      }
      return;
    case 'f':
    case 'H': {
      const int row = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      const int col = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      // Positions past the edge stop at it: row 30 gives y_ 24.
      y_ = row > 25 ? 24 : row - 1;
      x_ = col > 80 ? 79 : col - 1;
      return;
    }
    case 'J':
      if (n.size() == 1 && n[0] == 2) {
        for (auto& row : cells_)
          for (Cell& c : row)
            c = Cell{' ', static_cast<uint8_t>(back_ << 4 | 7)};
        x_ = y_ = 0;
        return;
      }
      break;
    case 'K':
      if (n.empty() || n[0] == 0) {
        for (int x = x_; x < 80; ++x)
          cells_[y_][x] = Cell{' ', static_cast<uint8_t>(back_ << 4 | 7)};
        return;
      }
      break;
    default:
      break;
  }
  unknown_ += "CSI " + params + final + " ";
}

std::string CallerTerminal::Row(int row) const {
  return Text(1, row, 80);
}

std::string CallerTerminal::Text(int x, int row, int length) const {
  std::string s;
  for (int i = 0; i < length && x - 1 + i < 80; ++i)
    s += static_cast<char>(cells_[row - 1][x - 1 + i].ch);
  return s;
}

uint8_t CallerTerminal::Attr(int x, int row) const {
  return cells_[row - 1][x - 1].attr;
}
