#include "pc/machine/uart8250.h"

#include "pc/host/trace.h"
#include "pc/machine/wired_line.h"

namespace pc {

namespace {

constexpr uint8_t kIerBits = 0x0F;
constexpr uint8_t kMcrBits = 0x1F;

}  // namespace

Uart8250::Uart8250(uint16_t base, int irq, int comPort, IrqChanged irqChanged)
    : base_(base), irq_(irq), comPort_(comPort), irqChanged_(irqChanged) {}

void Uart8250::Connect(WiredLine* line) {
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
  UpdateIrq();
}

uint8_t Uart8250::Identify(uint8_t causes) const {
  const uint8_t above = FifoOn() ? IirFifoOn : 0;
  if (causes & IerLineStatus) return above | IirLineStatus;
  if (causes & IerReceivedData) {
    // With the FIFO on, bytes below the trigger level are a character timeout.
    if (FifoOn() && rxCount_ < TriggerLevel()) return above | IirCharacterTimeout;
    return above | IirReceivedData;
  }
  if (causes & IerThre) return above | IirThre;
  if (causes & IerModemStatus) return above | IirModemStatus;
  return above | IirNoInterrupt;
}

int Uart8250::TriggerLevel() const {
  static constexpr int kLevels[4] = {1, 4, 8, 14};
  return kLevels[(Fcr & FcrTrigger) >> 6];
}

void Uart8250::FitFifo(uint8_t fcrAsLeft) {
  fifoFitted_ = true;
  Fcr = 0;
  WriteFcr(fcrAsLeft);
  UpdateIrq();
}

void Uart8250::WriteFcr(uint8_t value) {
  if (!fifoFitted_) return;  // an 8250 or 16450 has no FIFO control: the write goes nowhere
  const bool wasOn = (Fcr & FcrEnable) != 0;
  const bool on = (value & FcrEnable) != 0;
  // The other bits count only with the FIFO on; switching it on or off empties it.
  Fcr = on ? static_cast<uint8_t>(value & (FcrEnable | FcrTrigger)) : 0;
  if (on != wasOn || (on && (value & FcrClearReceive))) {
    rxHead_ = rxCount_ = 0;
    timeoutPending_ = false;
    Lsr &= ~LsrDataReady;
  }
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
    const LineEndpoint::ModemInputs modem = line_->ReadModemInputs();
    inputs = static_cast<uint8_t>(MsrDsr | (modem.clearToSend ? MsrCts : 0) |
                                  (modem.carrier ? MsrDcd : 0));
  }
  // Each input's change bit sits four places below it; RI reports only its trailing edge, a
  // change from on.
  const unsigned changed = (Msr ^ inputs) & 0xF0u & (Msr | ~unsigned{MsrRi});
  Msr = static_cast<uint8_t>(inputs | (Msr & MsrDeltas) | (changed >> 4));
}

bool Uart8250::Transmit() {
  if (Lsr & LsrThre) return false;
  if (Loop()) {
    ReceiveByte(Thr);
  } else if (line_ != nullptr && !line_->TrySend(Thr)) {
    return false;
  }
  Lsr |= LsrThre | LsrTemt;
  ThrIPending = true;
  return true;
}

void Uart8250::ApplyDivisor() {
  const uint16_t divisor = static_cast<uint16_t>(Dlm << 8 | Dll);
  if (!divisorWritten_ || divisor == 0) return;
  divisorWritten_ = false;
  if (line_ != nullptr) line_->SetSpeed(kUartClockBps / divisor);
}

void Uart8250::ReceiveByte(uint8_t byte) {
  if (FifoOn()) {
    // A full FIFO keeps what it holds; the new character is lost.
    if (rxCount_ >= kFifoSize)
      Lsr |= LsrOverrun;
    else
      rxFifo_[(rxHead_ + rxCount_++) % kFifoSize] = byte;
    timeoutPending_ = false;
  } else {
    if (Lsr & LsrDataReady) Lsr |= LsrOverrun;
    Rbr = byte;
  }
  Lsr |= LsrDataReady;
  UpdateIrq();
}

void Uart8250::MoveBytes() {
  // Every register access with interrupts on comes here, and nearly always there is nothing to
  // move; then nothing the interrupt output depends on has changed either (every register side
  // effect recomputes it itself).
  if (Transmit()) UpdateIrq();
  const bool receiverFree = FifoOn() ? rxCount_ < kFifoSize : !(Lsr & LsrDataReady);
  if (!Loop() && receiverFree && line_ != nullptr && line_->ByteReady())
    ReceiveByte(line_->TakeByte());
}

void Uart8250::TickAtWaitPoint() {
  if (!attached_) return;
  SampleModemLines();
  UpdateIrq();
  Tick();
  // The line has gone quiet with bytes still in the FIFO: the character timeout.
  if (FifoOn() && rxCount_ != 0 && !(line_ != nullptr && line_->ByteReady())) {
    timeoutPending_ = true;
    UpdateIrq();
  }
}

// Every register access comes here. A card already opened with the trace off goes straight
// to its register, with nothing kept for after it; the first access and a traced one take the
// way round.
uint8_t Uart8250::In(uint16_t port) {
  const uint16_t offset = static_cast<uint16_t>(port - base_);
  if (!attached_ || traceOn.port) [[unlikely]]
    return InOpeningOrTraced(offset);
  return ReadRegister(offset);
}

void Uart8250::Out(uint16_t port, uint8_t value) {
  const uint16_t offset = static_cast<uint16_t>(port - base_);
  if (!attached_ || traceOn.port) [[unlikely]]
    return OutOpeningOrTraced(offset, value);
  WriteRegister(offset, value);
}

uint8_t Uart8250::InOpeningOrTraced(uint16_t offset) {
  if (!attached_) Attach();
  const uint8_t value = ReadRegister(offset);
  if (traceOn.port) TraceAccess(offset, value, false);
  return value;
}

void Uart8250::OutOpeningOrTraced(uint16_t offset, uint8_t value) {
  // Named before the write: a write to LCR may open or close the divisor latch. And before the
  // line opens, so that the trace shows the access that opened it first.
  if (traceOn.port) TraceAccess(offset, value, true);
  if (!attached_) Attach();
  WriteRegister(offset, value);
}

const char* Uart8250::RegisterName(uint16_t offset, bool write) const {
  const bool dlab = (Lcr & LcrDlab) != 0;
  switch (offset) {
    case kRbr:
      return dlab ? "DLL" : write ? "THR" : "RBR";
    case kIer:
      return dlab ? "DLM" : "IER";
    case kIir:
      return write ? "FCR" : "IIR";
    case kLcr:
      return "LCR";
    case kMcr:
      return "MCR";
    case kLsr:
      return "LSR";
    case kMsr:
      return "MSR";
    case kScr:
      return "SCR";
    default:
      return "?";
  }
}

void Uart8250::TraceAccess(uint16_t offset, uint8_t value, bool write) const {
  Trace("port COM" + std::to_string(comPort_) + " " +
        Hex(static_cast<uint16_t>(base_ + offset)).substr(1) + " " + RegisterName(offset, write) +
        (write ? " <- " : " -> ") + Hex(value));
}

// A read changes the interrupt output only through the causes it clears, so the output is
// recomputed only when one was there. The registers a read changes have procedures of their
// own, so that a plain read is a load.
inline uint8_t Uart8250::ReadRegister(uint16_t offset) {
  switch (offset) {
    case kRbr:
      if (Lcr & LcrDlab) return Dll;
      return ReadRbr();
    case kIer:
      return (Lcr & LcrDlab) ? Dlm : Ier;
    case kIir:
      return ReadIir();
    case kLcr:
      return Lcr;
    case kMcr:
      return Mcr;
    case kLsr:
      if (Lsr & LsrErrors) return ReadLsrWithErrors();
      return Lsr;
    case kMsr:
      return ReadMsr();
    case kScr:
      return Scr;
    default:
      return 0xFF;
  }
}

uint8_t Uart8250::ReadRbr() {
  if (FifoOn()) {
    if (rxCount_ != 0) {
      Rbr = rxFifo_[rxHead_];
      rxHead_ = (rxHead_ + 1) % kFifoSize;
      --rxCount_;
    }
    timeoutPending_ = false;
    if (rxCount_ == 0) Lsr &= ~LsrDataReady;
    UpdateIrq();
  } else if (Lsr & LsrDataReady) {
    Lsr &= ~LsrDataReady;
    UpdateIrq();
  }
  return Rbr;
}

uint8_t Uart8250::ReadIir() {
  const uint8_t value = Identify(Pending() & Ier);
  // Identifying THRE is what acknowledges it.
  if ((value & ~IirFifoOn) == IirThre) {
    ThrIPending = false;
    UpdateIrq();
  }
  return value;
}

uint8_t Uart8250::ReadLsrWithErrors() {
  const uint8_t value = Lsr;
  Lsr &= ~LsrErrors;
  UpdateIrq();
  return value;
}

uint8_t Uart8250::ReadMsr() {
  SampleModemLines();
  const uint8_t value = Msr;
  if (Msr & MsrDeltas) {
    Msr &= ~MsrDeltas;
    UpdateIrq();
  }
  return value;
}

inline void Uart8250::WriteRegister(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kThr:
      if (Lcr & LcrDlab) {
        Dll = value;
        divisorWritten_ = true;
        return;
      }
      Thr = value;
      Lsr &= ~(LsrThre | LsrTemt);
      ThrIPending = false;
      // What a byte looped back to the receiver changes, ReceiveByte has counted already.
      Transmit();
      UpdateIrq();
      return;
    case kIer: {
      if (Lcr & LcrDlab) {
        Dlm = value;
        divisorWritten_ = true;
        return;
      }
      // The same enables again change nothing, not even a THRE interrupt: a driver that sets
      // a bit already set only makes sure of it.
      const uint8_t ier = value & kIerBits;
      if (ier == Ier) return;
      const uint8_t changed = (Ier ^ ier) & IerThre;
      Ier = ier;
      // Turning THRE interrupts on while THR is empty raises one at once; drivers rely on it
      // to restart a transmitter (clear the bit, then set it again).
      if (changed) ThrIPending = (Ier & IerThre) && (Lsr & LsrThre);
      UpdateIrq();
      return;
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
    case kFcr:  // a 16550's; nothing on an 8250
      WriteFcr(value);
      break;
    default:  // LSR and MSR (factory test) take no writes
      return;
  }
  UpdateIrq();
}

}  // namespace pc
