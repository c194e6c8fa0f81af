// Lets a test watch the program end. While a HaltTrap lives, pc::Halt runs the exit chain and
// the shutdown steps as usual and then throws ProgramEnded instead of leaving the process.
#pragma once

#include "pc/machine/dos.h"

struct ProgramEnded {
  int code;
};

class HaltTrap {
 public:
  HaltTrap();
  ~HaltTrap();
  HaltTrap(const HaltTrap&) = delete;
  HaltTrap& operator=(const HaltTrap&) = delete;
};

// Runs f and gives the exit code it ended the program with, or -1 when it returned.
template <typename F>
int ExitCodeOf(F&& f) {
  HaltTrap trap;
  try {
    f();
  } catch (const ProgramEnded& e) {
    return e.code;
  }
  return -1;
}
