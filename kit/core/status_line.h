// The sysop's status line on the bottom row of the local screen (the caller's name, the kit's
// banner with the node number, the time left counting down), the F1 help line in its place, and
// the caller's time limit.
#pragma once

#include <cstdint>

namespace korvex {

struct Elapsed {
  int32_t hours = 0, minutes = 0, seconds = 0;
};

// Time from start to now by the time of day; the clock passing midnight once is allowed for.
Elapsed ElapsedTime(int32_t h, int32_t m, int32_t s, int32_t startH, int32_t startM,
                    int32_t startS);
// Seconds as hours, minutes and seconds.
Elapsed SplitElapsed(int32_t seconds);
// Whole minutes the caller has left; elapsed seconds do not count. Elapsed time runs on the
// monotonic clock from Door.StartClockMs.
int16_t MinutesLeft();
// Redraws the status line (name and banner only when asked for) and ends the door when the
// caller's time is up. While nobody sees the local screen (no terminal, no watcher) the door
// need not wake to redraw it: the first update tells the wait points when the time limit falls
// due, and the row is brought up to date whenever somebody begins to look.
void UpdateStatusLine();
// F1: puts the help line up, or asks for the status line back.
void ToggleHelpLine();

// The help line, code page 437.
extern const char* const kHelpLine;

}  // namespace korvex
