// What korvex-watch lets through to its terminal of the screen bytes a door sends. A door draws
// with a few sequences only (cursor moves, colours, erasures, the cursor shown or hidden) and
// the glyphs of code page 437 as UTF-8; anything else in the stream (a title or clipboard
// sequence, a device query, a C1 control) is no part of a screen and is dropped, so that
// nothing on the socket can make the sysop's terminal do more than draw.
#pragma once

#include <string>
#include <string_view>

namespace watch {

// The bytes of `screen` a terminal may be given. Pure.
std::string TerminalSafe(std::string_view screen);

}  // namespace watch
