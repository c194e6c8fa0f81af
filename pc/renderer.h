// Mirrors video memory to the host terminal. The renderer keeps the frame it drew last and
// emits only what changed, so output is batched: it runs at the program's wait points and at
// its end, never per character.
#pragma once

#include <string>

#include "pc/video.h"

namespace pc {

// The bytes that turn a terminal showing `drawn` into one showing `now`: cursor moves, SGR
// colours (PC colours as ANSI 16-colour codes, blink as 5), CP437 glyphs as UTF-8, and the
// cursor shown or hidden. With `full`, the terminal's contents are unknown and everything is
// drawn. Pure: used by the live renderer and by tests.
std::string RenderFrame(const Frame& drawn, const Frame& now, bool full);

// SGR parameters for a PC attribute byte, e.g. "0;1;33;44" for yellow on blue.
std::string SgrForAttribute(uint8_t attr);

}  // namespace pc
