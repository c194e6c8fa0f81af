// The kit's own interrupt-driven driver for 8250-family UARTs: COM1 to COM4, each with a base
// address and an IRQ line from the active table, a receive ring filled by the interrupt handler
// and a transmit ring it empties. It reaches the hardware only through I/O ports, the interrupt
// flag and the vector table (pc/machine/isa.h, pc/machine/interrupts.h).
#pragma once

#include <cstdint>

#include "pc/machine/interrupts.h"

namespace korvex {

constexpr int PortCount = 4;

// The active port table, entries 1 to 4 (entry 0 unused). Loaded only through PortSetTable.
extern uint16_t UartBase[PortCount + 1];
extern uint8_t UartIrq[PortCount + 1];

// PortStatus flags.
enum : uint8_t {
  RxEmpty = 0x01,
  RxFull = 0x02,
  TxIdle = 0x04,
  TxFull = 0x08,
  RxOverrun = 0x10,
};

// The ring selectors of UartFlush and UartFreeSpace.
constexpr char kRingReceive = 'I';
constexpr char kRingTransmit = 'O';
constexpr char kRingBoth = 'B';

// The parity letters of UartSetLine.
constexpr char kParityNone = 'N';
constexpr char kParityOdd = 'O';
constexpr char kParityEven = 'E';
constexpr char kParityMark = 'M';
constexpr char kParitySpace = 'S';

// Per-port flags, entries 1 to 4.
uint8_t UartPortStatus(int port);

// Opens the port: hooks its IRQ, enables the UART's receive, line and modem status interrupts
// and raises DTR, RTS and OUT2. False for a port outside 1 to 4, one already open, a ring size
// of 0 or an IRQ line above 15.
bool UartOpen(int port, uint16_t receiveSize, uint16_t transmitSize);
void UartSetLine(int port, int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits);
// Closes the port: restores its IER, masks its IRQ and puts the old vector back unless another
// open port shares the line. DTR, RTS and OUT2 stay on.
void UartClose(int port);
void UartCloseAll();
// Empties the rings: selector I (receive), O (transmit) or B (both), either case.
void UartFlush(int port, char selector);
// Free bytes in ring I or O; any other selector gives 0.
uint16_t UartFreeSpace(int port, char selector);
// Waits until the last queued byte has gone to the UART, or until the line has had the time
// those bytes need at its speed plus a few seconds: a line that takes nothing must not hang the
// door.
void UartDrain(int port);
// The next received byte, 0 when the ring is empty.
uint8_t UartReadByte(int port);
// Queues the byte, waiting while the ring is full, within the same kind of bound as UartDrain;
// past it the byte is dropped.
void UartWriteByte(int port, uint8_t byte);
// Modem and line status read from the UART, open or not.
bool UartCtsOff(int port);
bool UartTransmitterBusy(int port);
bool UartCarrier(int port);
// True when the port is open.
bool UartIsOpen(int port);
// The receive ring size the port was opened with (0 when closed).
uint16_t UartReceiveSize(int port);

// The one handler for the IRQs of all open ports.
void UartInterrupt(pc::Registers& regs);

// Puts the driver back to its program-start state without touching the hardware: every port
// closed, rings given back, no vector recorded. Tests use it between cases.
void ResetUartDriver();

}  // namespace korvex
