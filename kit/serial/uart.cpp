#include "kit/serial/uart.h"

#include <cctype>

#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/machine/isa.h"
#include "pc/machine/memory_blocks.h"
#include "pc/machine/uart8250_registers.h"

namespace korvex {

uint16_t UartBase[PortCount + 1] = {};
uint8_t UartIrq[PortCount + 1] = {};

namespace {

// Received data, line status and modem status; THRE only while there is something to send.
constexpr uint8_t kIerOpen = pc::IerReceivedData | pc::IerLineStatus | pc::IerModemStatus;
// FIFO off: every byte is one received-data interrupt, as on the 8250 the driver is written for.
constexpr uint8_t kFcrFifoOff = 0x00;
constexpr uint8_t kMcrDtrRtsOut2 = pc::McrDtr | pc::McrRts | pc::McrOut2;

constexpr uint16_t kMasterCommand = 0x20, kMasterMask = 0x21;
constexpr uint16_t kSlaveCommand = 0xA0, kSlaveMask = 0xA1;
constexpr uint8_t kEndOfInterrupt = 0x20;
// The slave controller hangs on the master's IRQ 2.
constexpr uint8_t kCascadeBit = 0x04;
constexpr int kIrqLines = 16;
constexpr uint8_t kFirstSlaveIrq = 8;
// Where the BIOS puts the two controllers' vectors: IRQ 0-7 at 08h-0Fh, IRQ 8-15 at 70h-77h.
constexpr uint8_t kMasterVectorBase = 0x08;
constexpr uint8_t kSlaveVectorBase = 0x70;

constexpr uint32_t kSlowestBps = 300;

// What a wait for the line allows beyond the time the bytes need at the line's speed.
constexpr uint64_t kLineGraceMs = 3000;

struct UartPortState {
  uint8_t* receiveRing = nullptr;
  uint8_t* transmitRing = nullptr;
  uint16_t receiveSize = 0, transmitSize = 0;
  uint16_t receiveWrite = 0, receiveRead = 0;
  uint16_t transmitWrite = 0, transmitRead = 0;
  uint8_t PortStatus = RxEmpty | TxIdle;
  // The IER found at open, put back at close. Kept per port so that several open ports each
  // restore their own.
  uint8_t SavedIer = 0;
  // The speed set last, for the bounds of the waits; 0 until the line is set.
  uint32_t speed = 0;
};

UartPortState Ports[PortCount + 1];
// The open ports, a bit each (port p is bit p - 1). The interrupt handler walks these, not the
// whole table, on every entry.
uint8_t OpenPorts = 0;
// The vector each IRQ line had before the driver hooked it.
pc::InterruptHandler SavedVector[kIrqLines] = {};

bool Valid(int port) {
  return port >= 1 && port <= PortCount;
}
uint8_t PortBit(int port) {
  return static_cast<uint8_t>(1u << (port - 1));
}
bool Open(int port) {
  return Valid(port) && (OpenPorts & PortBit(port));
}
// The lowest open port in `ports`, which is not empty.
int LowestPort(uint8_t ports) {
  return __builtin_ctz(ports) + 1;
}

uint8_t In(int port, uint16_t reg) {
  return pc::InPort(static_cast<uint16_t>(UartBase[port] + reg));
}
void Out(int port, uint16_t reg, uint8_t value) {
  pc::OutPort(static_cast<uint16_t>(UartBase[port] + reg), value);
}

void DiscardStatusReads(int port) {
  In(port, pc::kMsr);
  In(port, pc::kLsr);
  In(port, pc::kRbr);
  In(port, pc::kIir);
}

uint16_t Advance(uint16_t index, uint16_t size) {
  return index + 1 >= size ? 0 : static_cast<uint16_t>(index + 1);
}

bool IsSlaveLine(uint8_t irq) {
  return irq >= kFirstSlaveIrq;
}
uint8_t VectorOf(uint8_t irq) {
  return static_cast<uint8_t>(IsSlaveLine(irq) ? kSlaveVectorBase + (irq - kFirstSlaveIrq)
                                               : kMasterVectorBase + irq);
}
// The line's bit in its controller's mask.
uint8_t MaskBit(uint8_t irq) {
  return static_cast<uint8_t>(1u << (IsSlaveLine(irq) ? irq - kFirstSlaveIrq : irq));
}

bool OtherOpenPortOn(int port, uint8_t irq) {
  for (uint8_t ports = OpenPorts & ~PortBit(port); ports != 0; ports &= ports - 1)
    if (UartIrq[LowestPort(ports)] == irq) return true;
  return false;
}

bool AnyOpenSlavePort() {
  for (uint8_t ports = OpenPorts; ports != 0; ports &= ports - 1)
    if (IsSlaveLine(UartIrq[LowestPort(ports)])) return true;
  return false;
}

uint16_t BytesHeld(uint16_t write, uint16_t read, uint16_t size, bool full) {
  if (full) return size;
  return static_cast<uint16_t>(write >= read ? write - read : write + size - read);
}

// How long the line may take for `bytes` bytes (ten bits each) before it counts as dead.
uint64_t LineBoundMs(int port, uint32_t bytes) {
  const uint32_t bps = Ports[port].speed != 0 ? Ports[port].speed : kSlowestBps;
  return static_cast<uint64_t>(bytes) * 10 * 1000 / bps + kLineGraceMs;
}

uint32_t BytesQueued(int port) {
  const UartPortState& s = Ports[port];
  // The transmit ring and the holding register.
  return BytesHeld(s.transmitWrite, s.transmitRead, s.transmitSize, s.PortStatus & TxFull) + 1u;
}

// An 8250 raises a fresh THRE interrupt when THRE interrupts are enabled while the holding
// register is empty: clearing the bit and setting it again starts a transmitter that missed one.
void RearmTransmitter(int port) {
  const uint8_t ier = In(port, pc::kIer);
  Out(port, pc::kIer, ier & ~pc::IerThre);
  Out(port, pc::kIer, ier);
}

void FlushRings(int port, char selector) {
  UartPortState& s = Ports[port];
  if (selector == kRingReceive || selector == kRingBoth) {
    s.receiveWrite = s.receiveRead = 0;
    s.PortStatus = static_cast<uint8_t>((s.PortStatus & ~(RxFull | RxOverrun)) | RxEmpty);
    DiscardStatusReads(port);
  }
  if (selector == kRingTransmit || selector == kRingBoth) {
    s.transmitWrite = s.transmitRead = 0;
    s.PortStatus = static_cast<uint8_t>((s.PortStatus & ~TxFull) | TxIdle);
    In(port, pc::kIir);
    In(port, pc::kMsr);
    In(port, pc::kLsr);
  }
}

void FreeRings(UartPortState& s) {
  pc::FreeMem(s.receiveRing, s.receiveSize);
  pc::FreeMem(s.transmitRing, s.transmitSize);
  s.receiveRing = s.transmitRing = nullptr;
}

void TakeReceived(int port) {
  UartPortState& s = Ports[port];
  const uint8_t byte = In(port, pc::kRbr);
  s.PortStatus &= ~RxEmpty;
  if (s.PortStatus & RxFull) {
    s.PortStatus |= RxOverrun;
  } else {
    s.receiveWrite = Advance(s.receiveWrite, s.receiveSize);
    s.receiveRing[s.receiveWrite] = byte;
    if (s.receiveWrite == s.receiveRead) s.PortStatus |= RxFull;
  }
}

// Keeps THRE interrupts on exactly while the transmit ring holds bytes.
void SettleTransmitter(int port) {
  In(port, pc::kMsr);
  Out(port, pc::kIer, In(port, pc::kIer) | pc::IerThre);
  if (Ports[port].PortStatus & TxIdle) Out(port, pc::kIer, In(port, pc::kIer) & ~pc::IerThre);
}

void SendNext(int port) {
  UartPortState& s = Ports[port];
  if (!(s.PortStatus & TxIdle)) {
    s.transmitRead = Advance(s.transmitRead, s.transmitSize);
    Out(port, pc::kThr, s.transmitRing[s.transmitRead]);
    if (s.transmitRead == s.transmitWrite) s.PortStatus |= TxIdle;
  }
  s.PortStatus &= ~TxFull;
}

// Handles one identification; a value the driver does not know is passed over.
void Service(int port, uint8_t iir) {
  switch (iir) {
    case pc::IirLineStatus:
      In(port, pc::kLsr);
      RearmTransmitter(port);
      break;
    case pc::IirReceivedData:
    // What a 16550 whose FIFO an earlier program left on says for bytes that have waited below
    // the trigger level: received data like any other.
    case pc::IirCharacterTimeout:
      TakeReceived(port);
      RearmTransmitter(port);
      break;
    case pc::IirThre:
      SendNext(port);
      SettleTransmitter(port);
      break;
    case pc::IirModemStatus:
      SettleTransmitter(port);
      break;
    default:
      break;
  }
}

}  // namespace

void UartInterrupt(pc::Registers&) {
  // One entry serves every event on every open port: scan until a whole pass finds nothing.
  for (uint8_t left = OpenPorts; left != 0;) {
    const int port = LowestPort(left);
    left &= left - 1;
    // Such a 16550 also sets its FIFO bits above the identification.
    const uint8_t iir = In(port, pc::kIir) & ~pc::IirFifoOn;
    if (iir & pc::IirNoInterrupt) continue;
    Service(port, iir);
    left = OpenPorts;  // from the first open port again
  }
  pc::OutPort(kMasterCommand, kEndOfInterrupt);
  if (AnyOpenSlavePort()) pc::OutPort(kSlaveCommand, kEndOfInterrupt);
}

uint8_t UartPortStatus(int port) {
  return Valid(port) ? Ports[port].PortStatus : RxEmpty | TxIdle;
}

bool UartOpen(int port, uint16_t receiveSize, uint16_t transmitSize) {
  if (!Valid(port) || Open(port)) return false;
  const uint8_t irq = UartIrq[port];
  // A ring of no bytes has no place to store one; a line above 15 has no vector.
  if (receiveSize == 0 || transmitSize == 0 || irq >= kIrqLines) return false;
  UartPortState& s = Ports[port];
  // The rings first: when the heap cannot hold them the program ends before any vector or mask
  // has been changed.
  s.receiveRing = static_cast<uint8_t*>(pc::GetMem(receiveSize));
  s.receiveSize = receiveSize;
  s.transmitRing = static_cast<uint8_t*>(pc::GetMem(transmitSize));
  s.transmitSize = transmitSize;

  pc::Cli();
  s.SavedIer = In(port, pc::kIer);
  Out(port, pc::kIer, kIerOpen);
  // A 16550 may have been left with its FIFO on; on an 8250 or 16450 the write goes nowhere.
  Out(port, pc::kFcr, kFcrFifoOff);
  DiscardStatusReads(port);

  const uint8_t vector = VectorOf(irq);
  if (pc::GetIntVec(vector) != UartInterrupt) {
    SavedVector[irq] = pc::GetIntVec(vector);
    pc::SetIntVec(vector, UartInterrupt);
    if (IsSlaveLine(irq)) {
      pc::OutPort(kMasterMask, pc::InPort(kMasterMask) & ~kCascadeBit);
      pc::OutPort(kSlaveMask, pc::InPort(kSlaveMask) & ~MaskBit(irq));
    } else {
      pc::OutPort(kMasterMask, pc::InPort(kMasterMask) & ~MaskBit(irq));
    }
  }
  Out(port, pc::kMcr, kMcrDtrRtsOut2);
  OpenPorts |= PortBit(port);
  pc::Sti();
  return true;
}

void UartSetLine(int port, int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits) {
  if (!Open(port)) return;
  pc::Cli();
  uint32_t bps =
      speed < static_cast<int32_t>(kSlowestBps) ? kSlowestBps : static_cast<uint32_t>(speed);
  // Divisor 1 is the fastest the chip goes.
  if (bps > pc::kUartClockBps) bps = pc::kUartClockBps;
  // 115200 / bps to the nearest whole number, a half rounding up.
  const uint16_t divisor = static_cast<uint16_t>((2 * pc::kUartClockBps + bps) / (2 * bps));
  Ports[port].speed = bps;

  // The word length: 5 to 8 data bits as 0 to 3, both of its bits set for eight.
  uint8_t line =
      dataBits >= 5 && dataBits <= 8 ? static_cast<uint8_t>(dataBits - 5) : pc::LcrWordLength;
  if (stopBits == 2) line |= pc::LcrTwoStopBits;
  switch (std::toupper(static_cast<unsigned char>(parity))) {
    case kParityOdd:
      line |= pc::LcrParityEnable;
      break;
    case kParityEven:
      line |= pc::LcrParityEnable | pc::LcrEvenParity;
      break;
    case kParityMark:
      line |= pc::LcrParityEnable | pc::LcrStickParity;
      break;
    case kParitySpace:
      line |= pc::LcrParityEnable | pc::LcrEvenParity | pc::LcrStickParity;
      break;
    default:  // N, and anything else
      break;
  }

  In(port, pc::kLsr);
  In(port, pc::kRbr);
  Out(port, pc::kLcr, line);
  Out(port, pc::kLcr, In(port, pc::kLcr) | pc::LcrDlab);
  Out(port, pc::kDll, static_cast<uint8_t>(divisor & 0xFF));
  Out(port, pc::kDlm, static_cast<uint8_t>(divisor >> 8));
  Out(port, pc::kLcr, In(port, pc::kLcr) & ~pc::LcrDlab);
  DiscardStatusReads(port);
  Out(port, pc::kMcr, kMcrDtrRtsOut2);
  FlushRings(port, kRingBoth);
  pc::OutPort(kMasterCommand, kEndOfInterrupt);
  if (IsSlaveLine(UartIrq[port])) pc::OutPort(kSlaveCommand, kEndOfInterrupt);
  pc::Sti();
}

void UartClose(int port) {
  if (!Open(port)) return;
  UartPortState& s = Ports[port];
  pc::Cli();
  Out(port, pc::kIer, s.SavedIer);
  OpenPorts &= ~PortBit(port);
  const uint8_t irq = UartIrq[port];
  if (!OtherOpenPortOn(port, irq)) {
    // Masks and vectors of the line this port is on; the cascade stays open for whoever else
    // uses the slave.
    if (IsSlaveLine(irq)) {
      pc::OutPort(kSlaveMask, pc::InPort(kSlaveMask) | MaskBit(irq));
    } else {
      pc::OutPort(kMasterMask, pc::InPort(kMasterMask) | MaskBit(irq));
    }
    if (SavedVector[irq] != nullptr) {
      pc::SetIntVec(VectorOf(irq), SavedVector[irq]);
      SavedVector[irq] = nullptr;
    }
  }
  DiscardStatusReads(port);
  FreeRings(s);
  pc::Sti();
  // MCR stays as it is: DTR, RTS and OUT2 on, so the caller is still there for the BBS.
}

void UartCloseAll() {
  for (int port = 1; port <= PortCount; ++port)
    UartClose(port);
}

void UartFlush(int port, char selector) {
  if (!Open(port)) return;
  pc::Cli();
  FlushRings(port, static_cast<char>(std::toupper(static_cast<unsigned char>(selector))));
  pc::Sti();
}

uint16_t UartFreeSpace(int port, char selector) {
  if (!Open(port)) return 0;
  const UartPortState& s = Ports[port];
  if (selector == kRingReceive)
    return s.receiveSize -
           BytesHeld(s.receiveWrite, s.receiveRead, s.receiveSize, s.PortStatus & RxFull);
  if (selector == kRingTransmit)
    return s.transmitSize -
           BytesHeld(s.transmitWrite, s.transmitRead, s.transmitSize, s.PortStatus & TxFull);
  return 0;
}

void UartDrain(int port) {
  if (!Open(port)) return;
  pc::Sti();
  const uint64_t deadline = pc::MonotonicMs() + LineBoundMs(port, BytesQueued(port));
  while (!(Ports[port].PortStatus & TxIdle) || (In(port, pc::kIer) & pc::IerThre)) {
    if (pc::MonotonicMs() >= deadline) return;  // the line takes nothing: give up on it
    // Nobody is left to read what is still queued (a transmitter that never interrupts keeps
    // it queued, and the caller has hung up meanwhile).
    if (!UartCarrier(port)) return;
    pc::WaitPoint(1);
  }
}

uint8_t UartReadByte(int port) {
  if (!Open(port)) return 0;
  UartPortState& s = Ports[port];
  pc::Cli();
  if (s.PortStatus & RxEmpty) {
    pc::Sti();
    return 0;
  }
  s.receiveRead = Advance(s.receiveRead, s.receiveSize);
  const uint8_t byte = s.receiveRing[s.receiveRead];
  s.PortStatus &= ~(RxFull | RxOverrun);
  if (s.receiveRead == s.receiveWrite) s.PortStatus |= RxEmpty;
  pc::Sti();
  return byte;
}

void UartWriteByte(int port, uint8_t byte) {
  if (!Open(port)) return;
  UartPortState& s = Ports[port];
  if (s.PortStatus & TxFull) {
    pc::Sti();
    const uint64_t deadline = pc::MonotonicMs() + LineBoundMs(port, BytesQueued(port));
    while (s.PortStatus & TxFull) {
      if (pc::MonotonicMs() >= deadline) return;  // the line takes nothing: drop the byte
      pc::WaitPoint(1);
    }
  }
  pc::Cli();
  const bool wasIdle = (s.PortStatus & TxIdle) != 0;
  s.transmitWrite = Advance(s.transmitWrite, s.transmitSize);
  s.transmitRing[s.transmitWrite] = byte;
  if (s.transmitWrite == s.transmitRead) s.PortStatus |= TxFull;
  s.PortStatus &= ~TxIdle;
  const uint8_t ier = In(port, pc::kIer);
  // From idle, clear the bit before setting it, so that the UART raises THRE even when a flush
  // left the bit on after its interrupt had been taken. When it reads clear already (the
  // handler clears it after every last byte), setting it is that edge.
  if (wasIdle && (ier & pc::IerThre)) Out(port, pc::kIer, ier & ~pc::IerThre);
  Out(port, pc::kIer, ier | pc::IerThre);
  pc::Sti();
}

bool UartCtsOff(int port) {
  return Valid(port) && !(In(port, pc::kMsr) & pc::MsrCts);
}
bool UartTransmitterBusy(int port) {
  return Valid(port) && !(In(port, pc::kLsr) & pc::LsrThre);
}
bool UartCarrier(int port) {
  return Valid(port) && (In(port, pc::kMsr) & pc::MsrDcd);
}

bool UartIsOpen(int port) {
  return Open(port);
}
uint16_t UartReceiveSize(int port) {
  return Open(port) ? Ports[port].receiveSize : 0;
}

void ResetUartDriver() {
  OpenPorts = 0;
  for (UartPortState& s : Ports) {
    FreeRings(s);
    s = UartPortState{};
  }
  for (pc::InterruptHandler& v : SavedVector)
    v = nullptr;
}

}  // namespace korvex
