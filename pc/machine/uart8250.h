// An 8250-family UART (an 8250 or 16450: no FIFO), register by register, wired on one side to
// the ISA bus and an IRQ line of the interrupt controllers and on the other to the line endpoint
// of its COM port (pc/machine/wiring.h), which it reaches only through that interface.
//
// Registers, as offsets from the base (named in pc/machine/uart8250_registers.h):
//   +0 RBR (read) / THR (write); DLL while LCR's DLAB is set
//   +1 IER; DLM while DLAB is set
//   +2 IIR (read): line status 06h > received data 04h > THR empty 02h > modem status 00h,
//      01h when nothing is pending. Reading it with THRE identified clears that interrupt.
//   +3 LCR   +4 MCR (DTR, RTS, OUT1, OUT2, loop)   +5 LSR   +6 MSR   +7 scratch
//
// The board hands the UART its endpoint when it builds the machine. The first register access
// opens it (the program has started to use the port), which never waits: a listener waits for
// its caller at the next wait point. A byte is taken from the endpoint only when the receiver is
// free (data ready clear), so nothing is lost between the host and the UART: the endpoint keeps
// what has not been taken yet. A byte written to THR goes to the endpoint as soon as the
// endpoint has room.
//
// A port with nothing connected looks like an RS-232 port with no cable: every modem input off
// (no DCD, no CTS, no DSR), no data ever received, and the transmitter shifting its bytes out to
// nowhere, so a program that writes to it still sees THR empty again and never hangs on it.
//
// The interrupt output is the OR of the enabled, pending causes, gated by MCR's OUT2 as on a PC
// serial card. It is recomputed after every register side effect.
//
// Loop mode (MCR bit 4) works as on the chip: transmitted bytes come back to the receiver, the
// modem inputs follow the modem outputs (CTS = RTS, DSR = DTR, RI = OUT1, DCD = OUT2), and the
// pins outside are held inactive, so DTR is down on the line and the IRQ is not driven.
//
// A 16550 can be fitted instead (FitFifo; KORVEX_MACHINE chooses it for the whole board, see
// pc/machine/machine.h). Then a write to +2 is its FCR: bit 0 switches the 16-byte receive FIFO on
// (a change of it empties the FIFO), bit 1 empties it, bits 6-7 set the trigger level (1, 4, 8 or
// 14 bytes). With the FIFO on, IIR carries C0h above the identification, received data (04h) is
// identified while the FIFO holds the trigger level or more, and a character timeout (0Ch, below
// it in priority) while it holds fewer and the line has gone quiet: on the chip that is four
// character times without a byte in or out of the FIFO; here time passes on the line at wait
// points, so it is a wait point at which the line has nothing more to give. Reading RBR takes the
// oldest byte and clears the timeout. The transmitter keeps its one holding register: a byte
// written to THR leaves as soon as the line has room, as on the 8250.
#pragma once

#include <cstdint>

#include "pc/machine/isa.h"
#include "pc/machine/uart8250_registers.h"

namespace pc {

class LineEndpoint;
class WiredLine;

// The 16550's receive FIFO holds this many bytes.
constexpr int kFifoSize = 16;

class Uart8250 final : public IoDevice {
 public:
  // The board is told through irqChanged whenever the level this UART drives has changed; it
  // combines the UARTs that share a line.
  using IrqChanged = void (*)(const Uart8250& uart);
  Uart8250(uint16_t base, int irq, int comPort, IrqChanged irqChanged);

  // The board wires the UART to its port's line (null: nothing connected).
  void Connect(WiredLine* line);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  // Takes the next byte from the endpoint when the receiver is free and passes a waiting THR byte
  // on. At a wait point it also samples the modem lines: an endpoint learns of a lost carrier only
  // at wait points, so between them the lines cannot have changed (an MSR read samples them too).
  // Called at every port access made with interrupts on, so the test for a card nobody has
  // opened stays here, inline.
  void Tick() override {
    if (attached_) MoveBytes();
  }
  void TickAtWaitPoint();

  // A character arrives off the wire, whatever state the receiver is in: with data ready still
  // set it overwrites RBR and sets overrun, as the chip does. The endpoint's bytes come in this
  // way too, but only into a free receiver.
  void ReceiveByte(uint8_t byte);

  uint16_t Base() const { return base_; }
  int ComPort() const { return comPort_; }
  int Irq() const { return irq_; }
  // The card's IRQ jumper; the board re-reads the lines involved.
  void SetIrq(int irq) { irq_ = irq; }
  // The level this UART drives onto its IRQ line.
  bool IrqLevel() const { return irqLevel_; }
  // True once a register access has opened the endpoint.
  bool Attached() const { return attached_; }

  // Makes this card a 16550, its FCR as the software before us left it (0: FIFO off, as after
  // power-on; 41h: FIFO on at a trigger of 4 bytes).
  void FitFifo(uint8_t fcrAsLeft);
  bool FifoFitted() const { return fifoFitted_; }
  bool FifoOn() const { return fifoFitted_ && (Fcr & FcrEnable); }

 private:
  uint8_t ReadRegister(uint16_t offset);
  void WriteRegister(uint16_t offset, uint8_t value);
  // The register at `offset` as the datasheet names it, for the trace.
  const char* RegisterName(uint16_t offset, bool write) const;
  void TraceAccess(uint16_t offset, uint8_t value, bool write) const;
  // The first access, which opens the line, and every access while the trace is on.
  [[gnu::noinline]] uint8_t InOpeningOrTraced(uint16_t offset);
  [[gnu::noinline]] void OutOpeningOrTraced(uint16_t offset, uint8_t value);
  // The reads that change something, each apart, so that a plain read stays a load.
  [[gnu::noinline]] uint8_t ReadRbr();
  [[gnu::noinline]] uint8_t ReadIir();
  [[gnu::noinline]] uint8_t ReadLsrWithErrors();
  [[gnu::noinline]] uint8_t ReadMsr();
  void Attach();
  // The causes pending, as their IER bits, enabled or not.
  uint8_t Pending() const {
    uint8_t causes = 0;
    if (Lsr & LsrErrors) causes |= IerLineStatus;
    if (FifoOn() ? FifoHasReceivedData() : (Lsr & LsrDataReady) != 0) causes |= IerReceivedData;
    if (ThrIPending) causes |= IerThre;
    if (Msr & MsrDeltas) causes |= IerModemStatus;
    return causes;
  }
  bool FifoHasReceivedData() const {
    return rxCount_ >= TriggerLevel() || (timeoutPending_ && rxCount_ != 0);
  }
  // What IIR identifies for these causes (pending and enabled): the highest of them.
  uint8_t Identify(uint8_t causes) const;
  // Recomputes the interrupt output from the registers; called after every register side
  // effect. Most side effects leave it as it was, so that test is inline and the board hears
  // only of a change.
  void UpdateIrq() {
    // The interrupt output is up while an enabled cause is pending: OUT2 enables the card's
    // IRQ driver; in loop mode the pin is held inactive.
    const bool level = (Mcr & (McrOut2 | McrLoop)) == McrOut2 && (Pending() & Ier) != 0;
    if (level != irqLevel_) DriveIrq(level);
  }
  void DriveIrq(bool level) {
    irqLevel_ = level;
    if (irqChanged_ != nullptr) irqChanged_(*this);
  }
  void SampleModemLines();
  // Passes a waiting THR byte on and takes the next byte from the line into a free receiver.
  void MoveBytes();
  // Moves THR to the line when the line can take it; true when it did.
  bool Transmit();
  void ApplyDivisor();
  void WriteFcr(uint8_t value);
  int TriggerLevel() const;
  bool Loop() const { return (Mcr & McrLoop) != 0; }

  uint16_t base_;
  int irq_;
  int comPort_;
  IrqChanged irqChanged_;
  WiredLine* wired_ = nullptr;  // as the board wired it
  // Once opened: the wired line again, or null when it cannot be used. Held as the wired line
  // (a final class) so that the calls of every byte and MSR read go to it directly.
  WiredLine* line_ = nullptr;
  bool attached_ = false;
  bool irqLevel_ = false;

  uint8_t Rbr = 0;
  uint8_t Thr = 0;
  uint8_t Ier = 0;
  // As the BBS before us left the port: 8N1 at 2400, DTR and RTS up, OUT2 off.
  uint8_t Lcr = 0x03;
  uint8_t Mcr = McrDtr | McrRts;
  uint8_t Lsr = LsrThre | LsrTemt;
  uint8_t Msr = 0;
  uint8_t Scr = 0;
  uint8_t Dll = 48;
  uint8_t Dlm = 0;
  // A THR-empty interrupt is waiting to be identified.
  bool ThrIPending = false;
  // The divisor latch was written since DLAB was last set.
  bool divisorWritten_ = false;

  // The 16550's receive side.
  bool fifoFitted_ = false;
  uint8_t Fcr = 0;
  // The receive FIFO: a ring of its 16 bytes, the oldest at rxHead_.
  uint8_t rxFifo_[kFifoSize] = {};
  int rxHead_ = 0;
  int rxCount_ = 0;
  bool timeoutPending_ = false;
};

}  // namespace pc
