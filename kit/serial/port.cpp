#include "kit/serial/port.h"

#include "kit/serial/fossil.h"
#include "kit/serial/uart.h"
#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/machine/dos.h"

namespace korvex {

uint8_t CommMethod = kCommInternal;
uint8_t ActivePort = 1;
bool PortReady = false;
uint16_t ReceiveBufferSize = 2048;
uint16_t TransmitBufferSize = 2048;
PortHoldProcedure PortHoldHook = nullptr;

const uint16_t DefaultPortBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
const uint8_t DefaultPortIrq[4] = {4, 3, 4, 3};

namespace {

// The FOSSIL was opened as the BBS left it (PortOpen's skipFossilInit).
bool fossilAsLeft = false;

// How long one byte may wait for an empty transmitter, with CTS on, before the line counts as
// dead. A line that never takes the byte would hang the door for ever, and dropping the byte
// would only make the next one wait as long again.
constexpr uint64_t kSendWaitMs = 5000;
// How often a byte held back by CTS looks at the modem's lines again. The modem lines change
// without waking anything, so this is a poll; it only runs while output is held.
constexpr int kHoldPollMs = 10;

// The transmit ring only fills when the UART never asks for the next byte: no UART at the
// port's base address, or the port table names the wrong IRQ line. Waiting in the driver for
// room would then cost the bound once per byte, hours for one screen, with the caller's
// hang-up unnoticed all the while.
bool TransmitRingFull() {
  return UartIsOpen(ActivePort) && (UartPortStatus(ActivePort) & TxFull);
}

}  // namespace

void ResetPortLayer() {
  CommMethod = kCommInternal;
  ActivePort = 1;
  FossilPort = 0;
  fossilAsLeft = false;
  PortReady = false;
  ReceiveBufferSize = 2048;
  TransmitBufferSize = 2048;
  PortHoldHook = nullptr;
}

void PortUseFossil() {
  CommMethod = kCommFossil;
}
void PortUseInternal() {
  CommMethod = kCommInternal;
}

void PortGetDefaultTable(uint16_t bases[4], uint8_t irqs[4]) {
  for (int i = 0; i < 4; ++i) {
    bases[i] = DefaultPortBase[i];
    irqs[i] = DefaultPortIrq[i];
  }
}

void PortSetTable(const uint16_t bases[4], const uint8_t irqs[4]) {
  for (int i = 0; i < 4; ++i) {
    UartBase[i + 1] = bases[i];
    UartIrq[i + 1] = irqs[i];
  }
}

void PortOpen(uint8_t port, bool skipFossilInit) {
  ActivePort = port;
  if (CommMethod == kCommFossil) {
    FossilPort = static_cast<uint16_t>(port - 1);
    fossilAsLeft = skipFossilInit;
    if (fossilAsLeft) {
      FossilPurgeOutput();
      FossilPurgeInput();
      PortReady = true;
    } else {
      FossilDeinit();
      PortReady = FossilInit();
    }
    return;
  }
  UartCloseAll();
  PortReady = UartOpen(port, ReceiveBufferSize, TransmitBufferSize);
}

void PortSetSpeed(int32_t bps) {
  if (CommMethod == kCommFossil) {
    if (!fossilAsLeft) FossilSetSpeed(bps);
    return;
  }
  UartSetLine(ActivePort, bps, 8, kParityNone, 1);
}

void PortSendByte(uint8_t byte) {
  if (CommMethod == kCommFossil) {
    FossilSend(byte);
    return;
  }
  // Hardware hand-shaking, byte by byte: wait for CTS and an empty holding register (and for
  // room in the ring, which a working UART never lets fill).
  uint64_t deadline = 0;
  for (;;) {
    const bool held = UartCtsOff(ActivePort);
    if (!held && !UartTransmitterBusy(ActivePort) && !TransmitRingFull()) break;
    if (!PortCarrier()) pc::Halt(0);
    if (held) {
      // The modem pauses our output with the caller still there: that is no dead line, and the
      // byte waits for as long as the caller has time.
      deadline = 0;
      if (PortHoldHook != nullptr) PortHoldHook();
      pc::WaitPoint(kHoldPollMs);
      continue;
    }
    const uint64_t now = pc::MonotonicMs();
    if (deadline == 0) {
      deadline = now + kSendWaitMs;
    } else if (now >= deadline) {
      // Nobody takes the byte: the line is as good as gone, and the door ends as it does when
      // the carrier drops here.
      pc::Halt(0);
    }
    pc::WaitPoint(1);
  }
  UartWriteByte(ActivePort, byte);
}

uint8_t PortReceiveByte() {
  // A byte taken, a key or not, is the door at work on its input: its time-slice releases stay
  // short while more of it waits.
  pc::NoteActivity();
  if (CommMethod == kCommFossil) return FossilReceive();
  return UartReadByte(ActivePort);
}

bool PortByteWaiting() {
  if (CommMethod == kCommFossil) return FossilByteWaiting();
  return UartIsOpen(ActivePort) &&
         UartFreeSpace(ActivePort, kRingReceive) < UartReceiveSize(ActivePort);
}

bool PortCarrier() {
  if (CommMethod == kCommFossil) return FossilCarrier();
  // The UART would tell its DCD whether or not the driver opened it; but output to a port whose
  // open was refused goes nowhere, and the door must end at its first output, not run on silent.
  return PortReady && UartCarrier(ActivePort);
}

void PortDrain() {
  if (CommMethod == kCommFossil) {
    FossilFlushOutput();
    return;
  }
  UartDrain(ActivePort);
}

void PortClose(uint8_t port) {
  if (CommMethod == kCommFossil) {
    FossilDeinit();
    return;
  }
  UartClose(port);
}

}  // namespace korvex
