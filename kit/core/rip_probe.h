// Whether the caller's terminal speaks RIP: the probe at start-up, and telling the rest of its
// answer from the caller's keys afterwards.
#pragma once

#include <cstdint>

// Sends the RIP query and listens for the answer; true for a RIP terminal.
bool DetectRip();
// The key waits ask this of every byte from the caller: true when it belongs to the terminal's
// RIP answer and so is no key. That is the rest of an answer that began with "RIP", up to and
// including its line end, and a whole answer beginning with "RIP" that arrives within 3 s of the
// query (it sets nothing: the graphics mode was decided when the probe ended). An answer's
// bytes come back to back; after a pause, what comes is typed. A key typed by the caller, an R
// too, stays a key: an "R" is held back only a moment, to see whether "IP" follows at once.
bool TakenAsRipAnswer(uint8_t b);
// A key wait starts: what is already waiting then counts as coming at once.
void RipWatchAtWaitStart();
