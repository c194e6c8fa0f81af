#include "pc/machine/interrupts.h"

#include <array>

namespace pc {

namespace {

// Every vector leads nowhere until a service or the program sets it. Filled when the program is
// loaded, not on first use: every hardware interrupt reads a vector, and a test of "filled yet"
// there would be paid on each one.
using VectorTable = std::array<InterruptHandler, 256>;
constexpr VectorTable EmptyTable() {
  VectorTable table{};
  for (InterruptHandler& h : table)
    h = IgnoreInterrupt;
  return table;
}
constinit VectorTable table = EmptyTable();

}  // namespace

void IgnoreInterrupt(Registers&) {}

InterruptHandler GetIntVec(uint8_t vector) {
  return table[vector];
}

void SetIntVec(uint8_t vector, InterruptHandler handler) {
  table[vector] = handler != nullptr ? handler : IgnoreInterrupt;
}

void Intr(uint8_t vector, Registers& regs) {
  table[vector](regs);
}

}  // namespace pc
