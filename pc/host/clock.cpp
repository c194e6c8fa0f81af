#include "pc/host/clock.h"

#include <ctime>

namespace pc {

namespace {

std::function<TimeOfDay()>& TestClock() {
  static std::function<TimeOfDay()> clock;
  return clock;
}

// A test's monotonic clock, while one is set.
struct TestMonotonicClock {
  std::function<uint64_t()> now;
  std::function<void(uint32_t)> waited;
};

TestMonotonicClock& TestMonotonic() {
  static TestMonotonicClock clock;
  return clock;
}

ClockReads reads;

void NoteClockRead() {
  ++reads.count;
  reads.lastMs = MonotonicMs();
}

}  // namespace

TimeOfDay GetTime() {
  NoteClockRead();
  if (TestClock()) return TestClock()();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  TimeOfDay t;
  t.hour = static_cast<uint16_t>(local.tm_hour);
  t.minute = static_cast<uint16_t>(local.tm_min);
  t.second = static_cast<uint16_t>(local.tm_sec);
  t.hundredths = static_cast<uint16_t>(ts.tv_nsec / 10000000);
  return t;
}

void SetClockForTest(std::function<TimeOfDay()> clock) {
  TestClock() = std::move(clock);
}

uint64_t MonotonicMs() {
  if (TestMonotonic().now) return TestMonotonic().now();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t ReadClockMs() {
  NoteClockRead();
  return MonotonicMs();
}

ClockReads ClockReadsSoFar() {
  return reads;
}

void SetMonotonicClockForTest(std::function<uint64_t()> clock,
                              std::function<void(uint32_t ms)> waited) {
  TestMonotonic() = TestMonotonicClock{std::move(clock), std::move(waited)};
}

bool TestClockSet() {
  return static_cast<bool>(TestMonotonic().now);
}

bool PassTestTime(uint32_t ms) {
  if (!TestMonotonic().now || !TestMonotonic().waited) return false;
  TestMonotonic().waited(ms);
  return true;
}

}  // namespace pc
