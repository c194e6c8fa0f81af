// The 8259A programmable interrupt controllers of an AT: a master at 20h/21h (IRQ 0-7, vectors
// 08h-0Fh) and a slave at A0h/A1h (IRQ 8-15, vectors 70h-77h) whose output drives the master's
// IRQ 2.
//
// Modelled as the BIOS programs them: edge-triggered, fully nested priority with IRQ 0 highest,
// normal end of interrupt. A rising edge on an input latches its bit in IRR; acknowledging moves
// the highest unmasked request that outranks everything in service from IRR to ISR; an end of
// interrupt clears an ISR bit. The initialisation words (ICW1-ICW4) are taken, so a program may
// move the vector base; OCW3 selects whether the command port reads IRR or ISR.
#pragma once

#include <cstdint>

#include "pc/machine/isa.h"

namespace pc {

// One controller.
class Pic8259 {
 public:
  explicit Pic8259(uint8_t vectorBase) : vectorBase_(vectorBase) {}

  // The level on input line n (0-7). True when it latched a request (a rising edge on a line
  // whose request was not latched yet): only that can change what the controller presents.
  bool SetInput(int line, bool level) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    const bool rising = level && (inputs_ & bit) == 0;
    inputs_ = static_cast<uint8_t>(level ? inputs_ | bit : inputs_ & ~bit);
    if (!rising || (irr_ & bit) != 0) return false;
    irr_ |= bit;
    return true;
  }
  // INT: an unmasked request outranks everything in service. Asked after every port access, so
  // it is a few bit operations, inline.
  bool Interrupt() const { return PendingLine() >= 0; }
  // The line an acknowledge would serve, or -1. Fully nested: the highest-priority bit among
  // the unmasked requests and the lines in service wins, and nothing gets through at or below
  // an interrupt in service.
  int PendingLine() const {
    const unsigned both = static_cast<unsigned>(irr_ & ~imr_ & 0xFF) | isr_;
    if (both == 0) return -1;
    const unsigned highest = both & (0u - both);
    return (isr_ & highest) != 0 ? -1 : __builtin_ctz(highest);
  }
  // The interrupt acknowledge cycle: the vector for the highest request. With nothing to serve
  // it answers with line 7 and sets nothing in service, as the chip does for a spurious request.
  uint8_t Acknowledge();

  uint8_t ReadCommand() const;  // IRR, or ISR after OCW3 asked for it
  uint8_t ReadData() const { return imr_; }
  // The non-specific EOI that ends nearly every interrupt is taken first, inline.
  void WriteCommand(uint8_t value) {
    if (value == kNonSpecificEoi) {
      NonSpecificEoi();
      return;
    }
    WriteOtherCommand(value);
  }
  static constexpr uint8_t kNonSpecificEoi = 0x20;
  void WriteData(uint8_t value);

  uint8_t Irr() const { return irr_; }
  uint8_t Isr() const { return isr_; }
  uint8_t Imr() const { return imr_; }
  uint8_t VectorBase() const { return vectorBase_; }
  bool AutoEoi() const { return autoEoi_; }

 private:
  void WriteOtherCommand(uint8_t value);
  // The highest priority in service is the lowest bit set.
  void NonSpecificEoi() { isr_ &= static_cast<uint8_t>(isr_ - 1); }

  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t imr_ = 0;
  uint8_t vectorBase_;
  uint8_t inputs_ = 0;  // the levels seen last, for edge detection
  bool readIsr_ = false;
  bool autoEoi_ = false;
  // Initialisation: which ICW the data port expects next (0 = none).
  int initStep_ = 0;
  bool single_ = false;
  bool needIcw4_ = false;
};

// The master and slave, cascaded on the master's IRQ 2.
class Pic8259Pair final : public IoDevice {
 public:
  Pic8259Pair();

  // The level on IRQ line 0-15. A card's line changes twice for every byte it moves, so a
  // master line is set here, inline.
  void SetIrq(int line, bool level) {
    if (line >= 0 && line < 8 && line != kCascadeLine) {
      master_.SetInput(line, level);
    } else {
      SetOtherIrq(line, level);
    }
  }
  // INTR to the processor: the master's INT, worked out from its registers. The bus asks after
  // every port access, so it is a few bit operations, inline.
  bool Interrupt() const { return master_.Interrupt(); }
  // Acknowledge: the vector of the request served (a slave line goes through the master's IRQ 2).
  uint8_t Acknowledge();

  // Port access at 20h, 21h, A0h and A1h.
  uint8_t In(uint16_t port) override;
  // A write to the master's command port, nearly always the end of an interrupt, inline.
  void Out(uint16_t port, uint8_t value) override {
    if (port != kMasterCommandPort) return OutOther(port, value);
    master_.WriteCommand(value);
  }

  const Pic8259& Master() const { return master_; }
  const Pic8259& Slave() const { return slave_; }

  // Masks as the BIOS left them: timer, keyboard, cascade and floppy on the master, every slave
  // line masked.
  static constexpr uint8_t kBiosMasterMask = 0xB8;
  static constexpr uint8_t kBiosSlaveMask = 0xFF;

 private:
  // The slave's INT drives the master's IRQ 2; called after anything that changes the slave.
  void UpdateCascade();
  // A slave line, or IRQ 2, which an AT wires to the slave's first input.
  void SetOtherIrq(int line, bool level);
  static constexpr int kCascadeLine = 2;
  static constexpr uint16_t kMasterCommandPort = 0x20;
  void OutOther(uint16_t port, uint8_t value);

  Pic8259 master_{0x08};
  Pic8259 slave_{0x70};
};

}  // namespace pc
