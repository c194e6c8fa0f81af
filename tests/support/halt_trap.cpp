/*
 * Makes a halt throw for as long as the trap lives.
 */
#include "tests/support/halt_trap.h"

HaltTrap::HaltTrap() {
  pc::SetHaltHandler([](int code) { throw ProgramEnded{code}; });
}

HaltTrap::~HaltTrap() { pc::SetHaltHandler(nullptr); }
