// A picture of the PC's colour text screen: 80 x 25 cells of a code page 437 byte and an
// attribute byte, the hardware cursor and its shape. Video memory holds one (pc/machine/video.h);
// the renderer and the screen snapshot turn one into bytes.
#pragma once

#include <cstdint>

namespace pc {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// Attribute byte: blink x 80h + background x 10h + foreground.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Frame {
  Cell cells[kScreenRows][kScreenColumns];
  // Hardware cursor, 0-based.
  uint8_t cursorColumn = 0;
  uint8_t cursorRow = 0;
  // Cursor shape as set by interrupt 10h function 01h: start and end scan line. Bit 5 of the
  // start line turns the cursor off.
  uint8_t cursorStart = 14;
  uint8_t cursorEnd = 15;
  bool operator==(const Frame&) const = default;
};

// True when the cursor shape shows a cursor.
inline bool CursorVisible(const Frame& f) {
  return (f.cursorStart & 0x20) == 0 && (f.cursorStart & 0x1F) <= (f.cursorEnd & 0x1F);
}

}  // namespace pc
