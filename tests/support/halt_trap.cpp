#include "tests/support/halt_trap.h"

#include "pc/host/signals.h"

HaltTrap::HaltTrap() {
  // As the machine start does: a signal ends the program through Halt.
  pc::SetSignalEnding(pc::Halt, pc::Halting);
  pc::SetHaltHandler([](int code) { throw ProgramEnded{code}; });
}

HaltTrap::~HaltTrap() {
  pc::SetHaltHandler(nullptr);
}
