// The ISA bus of the machine: I/O ports, the processor's interrupt flag and the delivery of
// hardware interrupts.
//
// The board carries the master/slave 8259 pair (20h/21h, A0h/A1h) and four 8250 UARTs (3F8h on
// IRQ 4, 2F8h on IRQ 3, 3E8h on IRQ 4, 2E8h on IRQ 3), or 16550s when the machine profile says so
// (pc/machine.h). A port nothing answers on reads FFh, as a floating bus does.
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

class Pic8259Pair;
class Uart8250;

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

// Builds the board, if it is not built yet, and hands each UART and the FOSSIL driver the
// endpoint its port is wired to. StartMachine calls it; otherwise the board is made on first use.
void BuildMachine();

// The devices of the board, made on first use.
Pic8259Pair& Pics();
// COM port n (1-4).
Uart8250& ComUart(int port);

// Moves the IRQ jumper of COM port n's card (a multi-port card may sit on a slave line, IRQ 10
// say). The jumpers go back to the standard lines with a fresh board.
void SetComIrqJumper(int port, int irq);

// Puts a fresh board in: UARTs and controllers as the BIOS and the BBS before us left them,
// interrupts on. Tests call it between cases; the endpoints wired with SetComLineForTest are
// handed to the new UARTs and opened again on first use.
void ResetBoardForTest();

}  // namespace pc
