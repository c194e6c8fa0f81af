// The board of the machine: the master/slave 8259 pair (20h/21h, A0h/A1h) and four 8250 UARTs
// (3F8h on IRQ 4, 2F8h on IRQ 3, 3E8h on IRQ 4, 2E8h on IRQ 3), or 16550s when the machine
// profile says so (pc/machine/machine.h), on the ISA bus (pc/machine/isa.h). The board answers the
// bus's ports and delivers its interrupts.
#pragma once

namespace pc {

class Pic8259Pair;
class Uart8250;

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
