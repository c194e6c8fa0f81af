/*
 * Replaces the monotonic clock with callbacks that read and advance ms, and removes them on
 * destruction.
 */
#include "tests/support/test_clock.h"

#include "pc/host/clock.h"

TestClock::TestClock(uint64_t step) : stepMs(step) {
  pc::SetMonotonicClockForTest(
      [this] {
        const uint64_t now = ms;
        ms += stepMs;
        return now;
      },
      [this](uint32_t waited) { ms += waited; });
}

TestClock::~TestClock() {
  pc::SetMonotonicClockForTest(nullptr);
}
