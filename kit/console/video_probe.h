// The kit's few dealings with the video BIOS: the adapter type and character height, to hide the
// text cursor and show it again as a two-line underline.
#pragma once

#include <cstdint>

namespace korvex {

bool HasEgaOrBetter();
// 0 monochrome, 1 colour graphics adapter, 2 EGA/VGA in a monochrome mode, 3 EGA/VGA in colour.
uint8_t AdapterType();
uint16_t CharacterHeight();
void CursorHide();
void CursorShow();

}  // namespace korvex
