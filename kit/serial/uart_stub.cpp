// Placeholder until the UART driver lands: every port is closed and nothing is connected.
#include "kit/serial/uart.h"

uint16_t UartBase[PortCount + 1] = {};
uint8_t UartIrq[PortCount + 1] = {};

// Matches a closed port: nothing to read and nothing left to send. TxFull stays clear, so a caller
// testing that flag sees no full ring.
uint8_t UartPortStatus(int) { return RxEmpty | TxIdle; }
bool UartOpen(int, uint16_t, uint16_t) { return false; }
void UartSetLine(int, int32_t, uint8_t, char, uint8_t) {}
void UartClose(int) {}
void UartCloseAll() {}
void UartFlush(int, char) {}
// A loop waiting for free bytes here would never end.
uint16_t UartFreeSpace(int, char) { return 0; }
void UartDrain(int) {}
uint8_t UartReadByte(int) { return 0; }
void UartWriteByte(int, uint8_t) {}
bool UartCtsOff(int) { return false; }
bool UartTransmitterBusy(int) { return false; }
bool UartCarrier(int) { return false; }
bool UartIsOpen(int) { return false; }
uint16_t UartReceiveSize(int) { return 0; }
