// Video memory of the PC's colour text adapter: 80 x 25 cells of a code page 437 byte and an
// attribute byte, the hardware cursor and its shape, and the current video mode.
//
// The kit's console writes cells here directly, as a program that writes to the adapter's memory
// at B800:0000 would. Nothing here draws on the host terminal; the renderer does that.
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

constexpr uint8_t kTextMode80x25Colour = 3;

struct VideoState {
  Frame frame;
  uint8_t mode = kTextMode80x25Colour;
};

// The one adapter of this machine.
VideoState& Video();

inline Cell& VideoCell(int column, int row) { return Video().frame.cells[row][column]; }

// True when the cursor shape shows a cursor.
inline bool CursorVisible(const Frame& f) {
  return (f.cursorStart & 0x20) == 0 && (f.cursorStart & 0x1F) <= (f.cursorEnd & 0x1F);
}

// Puts the adapter back to its power-on picture: blank screen in light grey on black, cursor at
// the top left with the standard underline shape.
void ResetVideo();

}  // namespace pc
