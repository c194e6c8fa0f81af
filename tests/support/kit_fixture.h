// A clean machine and door state for each test of the kit: video memory blank, console reset to
// the whole screen, keyboard empty, port layer at its start, F2 bound to the chat, the BIOS
// services in the vector table, the clocks fixed (tests move them with SetClock; a delay moves
// the monotonic clock instead of waiting), Halt trapped, and a caller on COM1 held in memory
// (`caller`).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pc/host/clock.h"
#include "pc/machine/dos.h"
#include "tests/support/halt_trap.h"
#include "tests/support/memory_line.h"
#include "tests/support/screen.h"
#include "tests/support/test_clock.h"

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The local screen and the door state as start-up leaves them for a local run: window rows
  // 1-24, status row 25, colours 7 on 0, status colours 7 on 1, LocalMode on.
  void StartLocal();
  // The same for a remote caller on COM1 through the FOSSIL driver: LocalMode off, line open.
  void StartRemote();

  // Time passes until the time of day reads h:m:s (across midnight when that is earlier): the
  // monotonic clock moves on by as much.
  void SetClock(int h, int m, int s);
  // The time of day is set to h:m:s and nothing else moves, as when NTP steps the clock or summer
  // time begins or ends.
  void StepClock(int h, int m, int s);
  // Keys at the local keyboard.
  void TypeLocal(const std::string& keys);
  void PressFunctionKey(int n);

  MemoryLine caller;
  pc::TimeOfDay now{12, 0, 0, 0};
  // The monotonic clock; SetClock moves it too.
  TestClock clock;

 private:
  HaltTrap trap_;
};
