#include "kit/core/watch_offer.h"

#include <algorithm>
#include <cstdint>

#include "kit/reading/reading_rules.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/machine/watch_socket.h"
#include "pc/machine/wiring.h"

namespace korvex {

namespace {

pc::WatchCall ReportCall() {
  pc::WatchCall call;
  // As the status line shows it, also before start-up has made the names upper case.
  call.caller = UpperText(Door.UserFirstName.str() + " " + Door.UserLastName.str());
  call.line = Door.LocalMode ? "local" : pc::ComLineName(Door.ComPort);
  // Without the status line the door keeps no time limit.
  call.timeLimited = Door.StatusLine;
  call.secondsLeft = SecondsLeft();
  call.startMs = Door.StartClockMs;
  return call;
}

}  // namespace

int32_t SecondsLeft() {
  // The monotonic clock itself: a watcher asking is no read of the door's clock, which paces the
  // door's sleeps.
  const uint64_t now = pc::MonotonicMs();
  const uint64_t elapsed = now > Door.StartClockMs ? (now - Door.StartClockMs) / 1000 : 0;
  const int64_t left = (static_cast<int64_t>(Door.TimeLeft) + Door.TimeAdjust) * 60 -
                       static_cast<int64_t>(std::min<uint64_t>(elapsed, INT32_MAX));
  return static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}

void OfferLocalScreen() {
  if (Door.WatchScreen) pc::OfferWatch(Door.NodeNumber, ReportCall);
}

}  // namespace korvex
