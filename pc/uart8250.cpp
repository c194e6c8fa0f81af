#include "pc/uart8250.h"

#include "pc/line.h"

namespace pc {

namespace {

enum Register : uint16_t {
  kData = 0,  // RBR / THR, DLL with DLAB
  kIer = 1,   // DLM with DLAB
  kIir = 2,
  kLcr = 3,
  kMcr = 4,
  kLsr = 5,
  kMsr = 6,
  kScr = 7,
};

constexpr uint8_t kIerBits = 0x0F;
constexpr uint8_t kMcrBits = 0x1F;

}  // namespace

Uart8250::Uart8250(uint16_t base, int irq, int comPort, IrqChanged irqChanged)
    : base_(base), irq_(irq), comPort_(comPort), irqChanged_(irqChanged) {}

void Uart8250::Connect(LineEndpoint* line) {
  if (line == wired_) return;
  wired_ = line;
  if (attached_) Attach();
}

void Uart8250::Attach() {
  attached_ = true;
  line_ = wired_ != nullptr && wired_->Open() ? wired_ : nullptr;
  // The modem was there before us: its lines show as they are, with no change to report.
  SampleModemLines();
  Msr &= ~MsrDeltas;
}

uint8_t Uart8250::Identify() const {
  if ((Ier & IerLineStatus) && (Lsr & LsrErrors)) return IirLineStatus;
  if ((Ier & IerReceivedData) && (Lsr & LsrDataReady)) return IirReceivedData;
  if ((Ier & IerThre) && ThrIPending) return IirThre;
  if ((Ier & IerModemStatus) && (Msr & MsrDeltas)) return IirModemStatus;
  return IirNoInterrupt;
}

void Uart8250::UpdateIrq() {
  // OUT2 enables the card's IRQ driver; in loop mode the pin is held inactive.
  const bool level = Identify() != IirNoInterrupt && (Mcr & McrOut2) && !Loop();
  if (level == irqLevel_) return;
  irqLevel_ = level;
  if (irqChanged_ != nullptr) irqChanged_(irq_);
}

void Uart8250::SampleModemLines() {
  uint8_t inputs = 0;
  if (Loop()) {
    if (Mcr & McrRts) inputs |= MsrCts;
    if (Mcr & McrDtr) inputs |= MsrDsr;
    if (Mcr & McrOut1) inputs |= MsrRi;
    if (Mcr & McrOut2) inputs |= MsrDcd;
  } else if (line_ != nullptr) {
    // A line that is connected has a modem that is switched on.
    inputs |= MsrDsr;
    if (line_->ClearToSend()) inputs |= MsrCts;
    if (line_->Carrier()) inputs |= MsrDcd;
  }
  const uint8_t changed = (Msr ^ inputs) & 0xF0;
  uint8_t deltas = Msr & MsrDeltas;
  if (changed & MsrCts) deltas |= MsrDeltaCts;
  if (changed & MsrDsr) deltas |= MsrDeltaDsr;
  if (changed & MsrDcd) deltas |= MsrDeltaDcd;
  if ((changed & MsrRi) && !(inputs & MsrRi)) deltas |= MsrTrailingRi;
  Msr = inputs | deltas;
}

void Uart8250::Transmit() {
  if (Lsr & LsrThre) return;
  if (Loop()) {
    ReceiveByte(Thr);
  } else if (line_ != nullptr) {
    if (!line_->SendRoom()) return;
    line_->Send(Thr);
  }
  Lsr |= LsrThre | LsrTemt;
  ThrIPending = true;
}

void Uart8250::ApplyDivisor() {
  const uint16_t divisor = static_cast<uint16_t>(Dlm << 8 | Dll);
  if (!divisorWritten_ || divisor == 0) return;
  divisorWritten_ = false;
  if (line_ != nullptr) line_->SetSpeed(kUartClockBps / divisor);
}

void Uart8250::ReceiveByte(uint8_t byte) {
  if (Lsr & LsrDataReady) Lsr |= LsrOverrun;
  Rbr = byte;
  Lsr |= LsrDataReady;
  UpdateIrq();
}

void Uart8250::Tick() {
  if (!attached_) return;
  Transmit();
  if (!Loop() && !(Lsr & LsrDataReady) && line_ != nullptr && line_->ByteReady())
    ReceiveByte(line_->TakeByte());
  UpdateIrq();
}

void Uart8250::TickAtWaitPoint() {
  if (!attached_) return;
  SampleModemLines();
  Tick();
}

uint8_t Uart8250::In(uint16_t port) {
  if (!attached_) Attach();
  uint8_t value = 0xFF;
  switch (static_cast<uint16_t>(port - base_)) {
    case kData:
      if (Lcr & LcrDlab) return Dll;
      Lsr &= ~LsrDataReady;
      value = Rbr;
      break;
    case kIer:
      return (Lcr & LcrDlab) ? Dlm : Ier;
    case kIir:
      value = Identify();
      // Identifying THRE is what acknowledges it.
      if (value == IirThre) ThrIPending = false;
      break;
    case kLcr:
      return Lcr;
    case kMcr:
      return Mcr;
    case kLsr:
      value = Lsr;
      Lsr &= ~LsrErrors;
      break;
    case kMsr:
      SampleModemLines();
      value = Msr;
      Msr &= ~MsrDeltas;
      break;
    case kScr:
      return Scr;
    default:
      return 0xFF;
  }
  UpdateIrq();
  return value;
}

void Uart8250::Out(uint16_t port, uint8_t value) {
  if (!attached_) Attach();
  switch (static_cast<uint16_t>(port - base_)) {
    case kData:
      if (Lcr & LcrDlab) {
        Dll = value;
        divisorWritten_ = true;
        return;
      }
      Thr = value;
      Lsr &= ~(LsrThre | LsrTemt);
      ThrIPending = false;
      Transmit();
      break;
    case kIer: {
      if (Lcr & LcrDlab) {
        Dlm = value;
        divisorWritten_ = true;
        return;
      }
      const uint8_t changed = (Ier ^ value) & IerThre;
      Ier = value & kIerBits;
      // Turning THRE interrupts on while THR is empty raises one at once; drivers rely on it
      // to restart a transmitter (clear the bit, then set it again).
      if (changed) ThrIPending = (Ier & IerThre) && (Lsr & LsrThre);
      break;
    }
    case kLcr: {
      const bool dlabWasSet = (Lcr & LcrDlab) != 0;
      Lcr = value;
      // A divisor written counts once the latch is closed again, so that a serial device is set
      // once, not once for each half of it; the same divisor written again is set again.
      if (dlabWasSet && !(Lcr & LcrDlab)) ApplyDivisor();
      return;
    }
    case kMcr: {
      const auto dtrOnWire = [this] { return (Mcr & McrDtr) && !Loop(); };
      const bool dtrBefore = dtrOnWire();
      Mcr = value & kMcrBits;
      if (dtrOnWire() != dtrBefore && line_ != nullptr) line_->SetDtr(dtrOnWire());
      SampleModemLines();
      break;
    }
    case kScr:
      Scr = value;
      return;
    default:  // IIR (no FIFO control on an 8250), LSR and MSR (factory test) take no writes
      return;
  }
  UpdateIrq();
}

}  // namespace pc
