/*
 * Dispatches software interrupts through a 256-entry table, filled on first use with a do-nothing
 * handler, so Intr can call through an unset vector.
 */
#include "pc/interrupts.h"

namespace pc {

namespace {

InterruptHandler* Table() {
  static InterruptHandler table[256];
  static bool filled = false;
  if (!filled) {
    for (InterruptHandler& h : table) h = IgnoreInterrupt;
    filled = true;
  }
  return table;
}

}  // namespace

void IgnoreInterrupt(Registers&) {}

InterruptHandler GetIntVec(uint8_t vector) { return Table()[vector]; }

void SetIntVec(uint8_t vector, InterruptHandler handler) {
  // Null restores the do-nothing handler.
  Table()[vector] = handler != nullptr ? handler : IgnoreInterrupt;
}

void Intr(uint8_t vector, Registers& regs) { Table()[vector](regs); }

}  // namespace pc
