/*
 * Turns a stream of terminal bytes into a grid of glyphs and PC attribute bytes that tests can
 * read back. Feed passes each byte to FeedByte, a state machine that keeps its state between
 * calls, so an escape sequence or a UTF-8 character may be split across two feeds. Finished glyphs
 * go to Put and finished CSI sequences to Sequence, which hands colours on to Sgr. All of them
 * share the cursor, the current colours and the held wrap; anything not modelled only raises a
 * counter.
 */
#include "tests/support/ansi_screen.h"

#include <algorithm>

#include "pc/codec/cp437.h"

namespace {

// ANSI colour numbers to the PC's.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Splits CSI parameters at the semicolons, with -1 for an empty one: "" gives {-1} and ";5" gives
// {-1, 5}. Other characters are skipped, so the result holds at least one entry.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> n;
  int value = -1;
  for (char c : params) {
    if (c == ';') {
      n.push_back(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      // Capping at each digit keeps a long run of digits from overflowing the int.
      if (value > 10000) value = 10000;
    }
  }
  n.push_back(value);
  return n;
}

// An absent parameter and an empty one both take the default; an explicit 0 is returned as 0.
int At(const std::vector<int>& n, size_t i, int otherwise) {
  return i < n.size() && n[i] >= 0 ? n[i] : otherwise;
}

}  // namespace

AnsiScreen::AnsiScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)) {}

AnsiScreen AnsiScreen::AnsiBbs(int columns, int rows) {
  AnsiScreen screen(columns, rows);
  screen.ansiBbs_ = true;
  return screen;
}

// Example: bold with ANSI colours 33 on 44 has fg_ 3 and bg_ 4, which map to 6 and 1; bold adds 8,
// giving 1Eh.
uint8_t AnsiScreen::CurrentAttr() const {
  uint8_t fg = kPcColour[fg_ & 7];
  if (bold_ || bright_) fg |= 0x08;
  return static_cast<uint8_t>((blink_ ? 0x80 : 0) | (kPcColour[bg_ & 7] << 4) | fg);
}

std::string AnsiScreen::Row(int row, int fromColumn, int count) const {
  if (count < 0) count = columns_ - fromColumn;
  std::string s;
  // The second bound cuts the range at the right edge: on 80 columns, Row(3, 75, 10) returns five
  // glyphs.
  for (int x = fromColumn; x < fromColumn + count && x < columns_; ++x)
    s += cell(x, row).glyph;
  return s;
}

void AnsiScreen::LineFeed() {
  if (cursorRow_ + 1 < rows_) {
    ++cursorRow_;
    return;
  }
  ++scrolls_;
  // The rotation brings the old top row round to the bottom, where the loop below blanks it in the
  // current colours.
  std::rotate(cells_.begin(), cells_.begin() + columns_, cells_.end());
  for (int x = 0; x < columns_; ++x)
    cell(x, rows_ - 1) = Cell{" ", CurrentAttr()};
}

void AnsiScreen::Put(std::string glyph) {
  // The wrap is carried out only now that another glyph arrives, so a glyph in the last cell of
  // the bottom row does not scroll by itself.
  if (wrapPending_) {
    ++wrapsUsed_;
    wrapPending_ = false;
    cursorColumn_ = 0;
    LineFeed();
  }
  cell(cursorColumn_, cursorRow_) = Cell{std::move(glyph), CurrentAttr()};
  if (cursorColumn_ + 1 < columns_)
    ++cursorColumn_;
  else
    wrapPending_ = true;
}

void AnsiScreen::Sgr(std::string_view params) {
  for (int p : Numbers(params)) {
    // An empty parameter means 0, so a bare ESC[m resets the colours.
    if (p < 0) p = 0;
    if (p == 0) {
      fg_ = 7;
      bg_ = 0;
      bold_ = blink_ = bright_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 22) {
      bold_ = false;
    } else if (p == 25) {
      blink_ = false;
    } else if (p >= 30 && p <= 37) {
      fg_ = p - 30;
      // Brightness from 90-97 is kept apart from bold: a plain colour ends the former, while bold
      // stays until 22 or 0.
      bright_ = false;
    } else if (p == 39) {
      fg_ = 7;
      bright_ = false;
    } else if (p >= 40 && p <= 47) {
      bg_ = p - 40;
    } else if (p == 49) {
      bg_ = 0;
    } else if (p >= 90 && p <= 97) {
      fg_ = p - 90;
      bright_ = true;
    } else {
      ++unexpectedSequences_;
    }
  }
}

void AnsiScreen::Sequence(std::string_view params, char final, bool privateMode) {
  const std::vector<int> n = Numbers(params);
  if (privateMode) {
    if (params == "?25" && final == 'h') {
      cursorShown_ = true;
    } else if (params == "?25" && final == 'l') {
      cursorShown_ = false;
    } else {
      ++unexpectedSequences_;
    }
    return;
  }
  if (wrapPending_ && (final == 'A' || final == 'B' || final == 'C' || final == 'D'))
    ++movesFromHeldWrap_;
  wrapPending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      // Positions arrive 1-based and are clamped before becoming 0-based, so 0 counts as 1 and
      // ESC[99;99H lands in the bottom right cell.
      cursorRow_ = std::clamp(At(n, 0, 1), 1, rows_) - 1;
      cursorColumn_ = std::clamp(At(n, 1, 1), 1, columns_) - 1;
      break;
    case 'A':
      cursorRow_ = std::max(0, cursorRow_ - std::max(1, At(n, 0, 1)));
      break;
    case 'B':
      cursorRow_ = std::min(rows_ - 1, cursorRow_ + std::max(1, At(n, 0, 1)));
      break;
    case 'C':
      cursorColumn_ = std::min(columns_ - 1, cursorColumn_ + std::max(1, At(n, 0, 1)));
      break;
    case 'D':
      cursorColumn_ = std::max(0, cursorColumn_ - std::max(1, At(n, 0, 1)));
      break;
    case 'J': {
      const int mode = At(n, 0, 0);
      // Cells are numbered row by row. With 80 columns and the cursor at column 5 of row 2, here
      // is 165: mode 0 clears from 165 on, mode 1 clears 0 to 165 inclusive.
      const int here = cursorRow_ * columns_ + cursorColumn_;
      const int from = mode == 0 ? here : 0;
      const int to = mode == 1 ? here + 1 : columns_ * rows_;
      for (int i = from; i < to; ++i)
        cells_[i] = Cell{" ", CurrentAttr()};
      // The ANSI.SYS habit that BBS terminals keep.
      if (ansiBbs_ && mode == 2) cursorColumn_ = cursorRow_ = 0;
      break;
    }
    case 'K': {
      const int mode = At(n, 0, 0);
      const int from = mode == 0 ? cursorColumn_ : 0;
      const int to = mode == 1 ? cursorColumn_ + 1 : columns_;
      for (int x = from; x < to; ++x)
        cell(x, cursorRow_) = Cell{" ", CurrentAttr()};
      break;
    }
    case 'm':
      Sgr(params);
      break;
    default:
      ++unexpectedSequences_;
  }
}

void AnsiScreen::FeedByte(uint8_t b) {
  switch (state_) {
    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        seq_.clear();
      } else {
        ++unexpectedSequences_;
        state_ = State::kText;
      }
      return;
    case State::kCsi:
      // A byte from 40h to 7Eh ends the sequence; those from 20h to 3Fh are collected until then.
      if (b >= 0x40 && b <= 0x7E) {
        const bool privateMode = !seq_.empty() && seq_[0] == '?';
        Sequence(seq_, static_cast<char>(b), privateMode);
        state_ = State::kText;
      } else if (b >= 0x20 && b < 0x40) {
        seq_ += static_cast<char>(b);
      } else {
        ++unexpectedSequences_;
        state_ = State::kText;
      }
      return;
    case State::kUtf8:
      if ((b & 0xC0) == 0x80) {
        utf8_ += static_cast<char>(b);
        if (utf8_.size() == utf8Need_) {
          // U+0080..U+009F are the C1 controls; a terminal may act on them.
          const bool c1 = utf8_.size() == 2 && static_cast<uint8_t>(utf8_[0]) == 0xC2 &&
                          static_cast<uint8_t>(utf8_[1]) < 0xA0;
          if (c1)
            ++unexpectedControls_;
          else
            Put(utf8_);
          state_ = State::kText;
        }
        return;
      }
      ++unexpectedControls_;
      state_ = State::kText;
      // Leaving the switch sends the byte through the text handling below, so an ESC or a letter
      // that cuts a character short still takes effect.
      break;  // and the byte counts on its own
    case State::kText:
      break;
  }
  if (b == 0x1B) {
    state_ = State::kEscape;
  } else if (b == '\r') {
    cursorColumn_ = 0;
    wrapPending_ = false;
  } else if (b == '\n') {
    if (wrapPending_) ++movesFromHeldWrap_;
    wrapPending_ = false;
    LineFeed();
  } else if (b == 0x08) {
    if (wrapPending_) ++movesFromHeldWrap_;
    wrapPending_ = false;
    if (cursorColumn_ > 0) --cursorColumn_;
  } else if (b == 0x07) {
    ++bells_;
  } else if (b < 0x20 || b == 0x7F) {
    ++unexpectedControls_;
  } else if (b < 0x80) {
    Put(std::string(1, static_cast<char>(b)));
  } else if (ansiBbs_) {
    Put(pc::Cp437ToUtf8(b));
  } else {
    utf8Need_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // A continuation byte with no lead byte before it, 80h to BFh, ends up here.
    if (utf8Need_ == 0) {
      ++unexpectedControls_;
      return;
    }
    utf8_.assign(1, static_cast<char>(b));
    state_ = State::kUtf8;
  }
}

void AnsiScreen::Feed(std::string_view bytes) {
  for (unsigned char b : bytes)
    FeedByte(b);
}

void AnsiScreen::FeedCapture(std::string_view capture) {
  int row = 0;
  size_t start = 0;
  while (start <= capture.size() && row < rows_) {
    size_t end = capture.find('\n', start);
    if (end == std::string_view::npos) end = capture.size();
    // Placing the cursor directly, instead of feeding the LF, keeps a full-width row from counting
    // as a move from a held wrap and the last row from scrolling. Colours are left as they were.
    cursorColumn_ = 0;
    cursorRow_ = row;
    wrapPending_ = false;
    Feed(capture.substr(start, end - start));
    if (end == capture.size()) break;
    start = end + 1;
    ++row;
  }
}
