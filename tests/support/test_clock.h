// A monotonic clock the test runs. While one lives, pc::MonotonicMs reads it: it stands still
// unless the test moves it, a delay moves it on by the time asked for (and waits no real time),
// and a step makes every read move it on too, so that a wait with a time bound of its own runs
// out without the bound passing for real.
#pragma once

#include <cstdint>

class TestClock {
 public:
  explicit TestClock(uint64_t stepMs = 0);
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  // Far from zero, like a real uptime.
  static constexpr uint64_t kStartMs = 86'400'000;

  void Advance(uint64_t by) { ms += by; }
  // Milliseconds since the clock was made.
  uint64_t Elapsed() const { return ms - kStartMs; }

  uint64_t ms = kStartMs;
  uint64_t stepMs;
};
