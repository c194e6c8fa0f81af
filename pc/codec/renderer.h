// Mirrors video memory to the host terminal. The renderer keeps the frame it drew last and
// emits only what changed, so output is batched: it runs at the program's wait points and at
// its end, never per character.
#pragma once

#include <cstdint>
#include <string>

#include "pc/codec/frame.h"

namespace pc {

// The bytes that turn a terminal showing `drawn` into one showing `now`: cursor moves, SGR
// colours (PC colours as ANSI 16-colour codes, blink as 5), CP437 glyphs as UTF-8, erasures, and
// the cursor shown or hidden. With `full`, the terminal's contents are unknown and everything is
// drawn. Pure: used by the live renderer and by tests.
//
// The bytes are as few as the renderer can find: nothing for a cell the sysop would not see
// change (a blank shows only its background), erase-to-end-of-row or erase-below where a run of
// blanks ends a row or the screen, the shortest cursor moves, one SGR per run of equal colours,
// given as a change from the colours in force where that is shorter.
//
// Between frames the terminal is left in the colours of the bottom-right cell (the status
// line's, in a door): the next frame starts from those without saying them again, so a status
// line tick costs a move, its digits and the move back.
std::string RenderFrame(const Frame& drawn, const Frame& now, bool full);

// The shortest SGR sequence that takes the terminal from PC attribute `from` (-1 for colours
// not known) to `to`; empty when they are the same.
std::string SgrBytes(int from, uint8_t to);

}  // namespace pc
