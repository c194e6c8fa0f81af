// The screen snapshot (KORVEX_SCREEN_DUMP): the local screen as text, written at every end of
// the program for tests and sysops.
#pragma once

#include <string>

#include "pc/codec/frame.h"

namespace pc {

// The snapshot in the exact text form of KORVEX_SCREEN_DUMP: 25 lines of 80 characters (UTF-8),
// 25 lines of 80 two-digit upper-case hex attributes, then "cursor X Y" (1-based).
std::string ScreenSnapshot(const Frame& frame);
// Writes it to the file KORVEX_SCREEN_DUMP names, if any (run as root, under the link rules of
// pc/host/guarded_open.h; a file refused is told to the sysop and left alone). It never waits:
// what cannot be written at once (a FIFO, a stopped reader) is dropped.
void WriteScreenSnapshot();

}  // namespace pc
