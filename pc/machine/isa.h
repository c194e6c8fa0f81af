// The ISA bus of the machine: I/O ports, the processor's interrupt flag and the delivery of
// hardware interrupts, and the interface of a device on it. The board (pc/machine/board.h) puts the
// devices on the bus and answers its ports. A port nothing answers on reads FFh, as a floating
// bus does.
//
// There is one thread. A hardware interrupt runs synchronously, as the handler in the vector
// table that the interrupt controller names, with the interrupt flag off until it returns. It is
// delivered only where the flag is on and the program could be interrupted: at Sti, after each
// port access, and at every wait point.
//
// Time on the lines passes at the same places: at a port access made with interrupts on and at
// every wait point, each UART takes the next received byte from its line when its receiver is
// free and hands a waiting transmit byte on. Nothing arrives while a handler runs, just as a
// handler on a real PC is done long before the next character has crossed the wire.
#pragma once

#include <cstdint>

namespace pc {

uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

// The interrupt flag: cli and sti.
void Cli();
void Sti();
bool InterruptsEnabled();

// A device on the bus answers a range of I/O ports.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  // Time passes on the bus (see above).
  virtual void Tick() {}
};

}  // namespace pc
