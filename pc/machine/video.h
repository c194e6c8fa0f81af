// Video memory of the PC's colour text adapter: 80 x 25 cells of a code page 437 byte and an
// attribute byte, the hardware cursor and its shape, and the current video mode.
//
// The kit's console writes cells here directly, as a program that writes to the adapter's memory
// at B800:0000 would. Nothing here draws on the host terminal; the renderer does that.
#pragma once

#include <cstdint>

#include "pc/codec/frame.h"

namespace pc {

constexpr uint8_t kTextMode80x25Colour = 3;

struct VideoState {
  Frame frame;
  uint8_t mode = kTextMode80x25Colour;
};

// The one adapter of this machine.
VideoState& Video();

inline Cell& VideoCell(int column, int row) {
  return Video().frame.cells[row][column];
}

// Puts the adapter back to its power-on picture: blank screen in light grey on black, cursor at
// the top left with the standard underline shape.
void ResetVideo();

}  // namespace pc
