// Whether the caller's terminal speaks RIP: the probe at start-up, and telling the rest of its
// answer from the caller's keys afterwards.
#pragma once

#include <cstdint>

namespace korvex {

// Sends the RIP query and listens for the answer; true for a RIP terminal. Door.RipProbe says
// how: FULL sends the query alone and listens about 1.5 s, ended early by 14 characters; QUICK
// sends the device status request ESC [ 5 n right after the query, and the terminal's answer
// ESC [ 0 n ends the probe, whatever came before it being the whole RIP answer (14 characters
// end it too, and otherwise the full probe's time). Either sleeps while nothing comes.
bool DetectRip();
// The key waits ask this of every byte from the caller: true when it belongs to the terminal's
// answers and so is no key. That is the rest of an answer that began with "RIP", up to its 14
// characters or its line end; a whole answer beginning with "RIP" that arrives within 3 s of the
// query (it sets nothing: the graphics mode was decided when the probe ended), with a line end
// right behind its 14 characters; and the quick probe's status answer within those 3 s. An
// answer's bytes come back to back; after a pause, what comes is typed. A key typed by the
// caller, an R or an Escape too, stays a key: it is held back only a moment, to see whether
// the rest of an answer follows at once. What follows a whole answer is the caller's.
bool TakenAsRipAnswer(uint8_t b);
// A key wait starts: what is already waiting then counts as coming at once.
void RipWatchAtWaitStart();

}  // namespace korvex
