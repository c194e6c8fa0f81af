// The door's local screen offered to korvex-watch, unless the configuration says WATCH OFF: the
// stand-in listens for watchers on the node's socket and asks here what to tell them of the
// call.
#pragma once

#include <cstdint>

namespace korvex {

// Once the node, the caller and the line are known, at the end of start-up.
void OfferLocalScreen();
// Seconds the caller has left now, as the status line counts them.
int32_t SecondsLeft();

}  // namespace korvex
