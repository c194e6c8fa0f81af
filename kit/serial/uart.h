// The kit's own interrupt-driven driver for 8250-family UARTs: COM1 to COM4, each with a base
// address and an IRQ line from the active table, a receive ring filled by the interrupt handler
// and a transmit ring it empties.
#pragma once

#include <cstdint>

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

// Per-port flags, entries 1 to 4.
uint8_t UartPortStatus(int port);

bool UartOpen(int port, uint16_t receiveSize, uint16_t transmitSize);
void UartSetLine(int port, int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits);
void UartClose(int port);
void UartCloseAll();
void UartFlush(int port, char selector);
uint16_t UartFreeSpace(int port, char selector);
void UartDrain(int port);
uint8_t UartReadByte(int port);
void UartWriteByte(int port, uint8_t byte);
bool UartCtsOff(int port);
bool UartTransmitterBusy(int port);
bool UartCarrier(int port);
// True when the port is open.
bool UartIsOpen(int port);
// The receive ring size the port was opened with (0 when closed).
uint16_t UartReceiveSize(int port);
