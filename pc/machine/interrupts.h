// The interrupt vector table and the registers of a software interrupt call.
//
// Every vector holds one handler. Software interrupts (10h video, 11h equipment, 14h FOSSIL, 15h,
// 21h DOS, 28h idle, 2Fh multiplex) are called with Intr and a register record; hardware
// interrupts (IRQ 0-7 on 08h-0Fh, IRQ 8-15 on 70h-77h) are dispatched by the interrupt
// controller model with a scratch record. A program may read a vector and replace it, and must
// put back what it replaced.
#pragma once

#include <cstdint>

namespace pc {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0, flags = 0;

  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

using InterruptHandler = void (*)(Registers&);

InterruptHandler GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, InterruptHandler handler);

// Software interrupt: calls the handler of the vector with the registers.
void Intr(uint8_t vector, Registers& regs);

// Puts the BIOS and DOS services into the table; StartMachine calls it, tests may call it again
// to reset the table.
void InstallBiosServices();

// A vector that leads nowhere in particular: returns with the registers unchanged.
void IgnoreInterrupt(Registers& regs);

}  // namespace pc
