// The registers of an 8250-family UART (8250, 16450, 16550) by their datasheet names, as
// offsets from the card's base port, and their bits. The model of the chip (pc/machine/uart8250.h)
// and the kit's serial driver (kit/serial/uart.cpp) both speak in these names.
#pragma once

#include <cstdint>

namespace pc {

// Register offsets. With LCR's DLAB set, +0 and +1 are the divisor latch instead.
constexpr uint16_t kRbr = 0;  // receiver buffer (read)
constexpr uint16_t kThr = 0;  // transmitter holding register (write)
constexpr uint16_t kDll = 0;  // divisor latch, low byte (DLAB set)
constexpr uint16_t kIer = 1;  // interrupt enable
constexpr uint16_t kDlm = 1;  // divisor latch, high byte (DLAB set)
constexpr uint16_t kIir = 2;  // interrupt identification (read)
constexpr uint16_t kFcr = 2;  // FIFO control (write; a 16550 only)
constexpr uint16_t kLcr = 3;  // line control
constexpr uint16_t kMcr = 4;  // modem control
constexpr uint16_t kLsr = 5;  // line status
constexpr uint16_t kMsr = 6;  // modem status
constexpr uint16_t kScr = 7;  // scratch

// IER bits: ERBFI, ETBEI, ELSI, EDSSI.
constexpr uint8_t IerReceivedData = 0x01;
constexpr uint8_t IerThre = 0x02;
constexpr uint8_t IerLineStatus = 0x04;
constexpr uint8_t IerModemStatus = 0x08;

// IIR values: bit 0 clear while an interrupt is pending, the identification in bits 1-3.
constexpr uint8_t IirNoInterrupt = 0x01;
constexpr uint8_t IirModemStatus = 0x00;
constexpr uint8_t IirThre = 0x02;
constexpr uint8_t IirReceivedData = 0x04;
constexpr uint8_t IirLineStatus = 0x06;
// A 16550 with its FIFO on: the character timeout, and the bits it sets above every value.
constexpr uint8_t IirCharacterTimeout = 0x0C;
constexpr uint8_t IirFifoOn = 0xC0;

// FCR bits (a 16550 only): FIFO enable, receiver and transmitter FIFO reset, receiver trigger.
constexpr uint8_t FcrEnable = 0x01;
constexpr uint8_t FcrClearReceive = 0x02;
constexpr uint8_t FcrClearTransmit = 0x04;
constexpr uint8_t FcrTrigger = 0xC0;

// LCR bits: the word length in WLS0-1 (5 to 8 data bits as 0 to 3), STB (two stop bits), PEN
// (parity on), EPS (even parity), stick parity (mark with EPS clear, space with it set), set
// break, DLAB.
constexpr uint8_t LcrWordLength = 0x03;
constexpr uint8_t LcrTwoStopBits = 0x04;
constexpr uint8_t LcrParityEnable = 0x08;
constexpr uint8_t LcrEvenParity = 0x10;
constexpr uint8_t LcrStickParity = 0x20;
constexpr uint8_t LcrBreak = 0x40;
constexpr uint8_t LcrDlab = 0x80;

// MCR bits.
constexpr uint8_t McrDtr = 0x01;
constexpr uint8_t McrRts = 0x02;
constexpr uint8_t McrOut1 = 0x04;
constexpr uint8_t McrOut2 = 0x08;
constexpr uint8_t McrLoop = 0x10;

// LSR bits: DR, OE, PE, FE, BI, THRE, TEMT.
constexpr uint8_t LsrDataReady = 0x01;
constexpr uint8_t LsrOverrun = 0x02;
constexpr uint8_t LsrParity = 0x04;
constexpr uint8_t LsrFraming = 0x08;
constexpr uint8_t LsrBreak = 0x10;
constexpr uint8_t LsrThre = 0x20;
constexpr uint8_t LsrTemt = 0x40;
constexpr uint8_t LsrErrors = LsrOverrun | LsrParity | LsrFraming | LsrBreak;

// MSR bits: DCTS, DDSR, TERI, DDCD, CTS, DSR, RI, DCD.
constexpr uint8_t MsrDeltaCts = 0x01;
constexpr uint8_t MsrDeltaDsr = 0x02;
constexpr uint8_t MsrTrailingRi = 0x04;
constexpr uint8_t MsrDeltaDcd = 0x08;
constexpr uint8_t MsrCts = 0x10;
constexpr uint8_t MsrDsr = 0x20;
constexpr uint8_t MsrRi = 0x40;
constexpr uint8_t MsrDcd = 0x80;
constexpr uint8_t MsrDeltas = 0x0F;

// The base clock divided by 16: divisor 1 is 115200 bits per second.
constexpr uint32_t kUartClockBps = 115200;

}  // namespace pc
