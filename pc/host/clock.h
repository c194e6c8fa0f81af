// The host's clocks: the time of day, as DOS function 2Ch gives it, and a monotonic millisecond
// clock; tests may take either over.
#pragma once

#include <cstdint>
#include <functional>

namespace pc {

struct TimeOfDay {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The local time of day. It counts as a read of the clock for the pacing of time-slice releases
// (see ClockReadsSoFar).
TimeOfDay GetTime();

// Unit tests set the clock to a fixed or scripted time; an empty function gives the real clock
// back.
void SetClockForTest(std::function<TimeOfDay()> clock);

// Milliseconds since an arbitrary start, monotonic: steps of the time of day (NTP, a change to
// or from summer time) do not move it.
uint64_t MonotonicMs();

// The monotonic clock as a program reads it to measure time it shows (a door's time left). It
// counts as a read of the clock, as GetTime does.
uint64_t ReadClockMs();

// How often the program has read the clock (GetTime, ReadClockMs) so far, and the monotonic time
// of the last read: the wait points pace a program that keeps a clock on its screen by them.
struct ClockReads {
  uint64_t count = 0;
  uint64_t lastMs = 0;
};
ClockReads ClockReadsSoFar();

// Tests take the monotonic clock over: while `clock` is set, MonotonicMs gives what it returns,
// and a delay waits no real time: it hands its milliseconds to `waited` (which may move the
// test's clock on). An empty clock gives the real one back.
void SetMonotonicClockForTest(std::function<uint64_t()> clock,
                              std::function<void(uint32_t ms)> waited = {});

// True while a test's monotonic clock is set.
bool TestClockSet();
// A sleep to a known moment under such a clock: hands the milliseconds to `waited` and gives
// true, so that no real time passes; false under the real clock, where the caller sleeps.
bool PassTestTime(uint32_t ms);

}  // namespace pc
