/*
 * Models the AT's two interrupt controllers: port writes set masks, vector bases and interrupt
 * ends, and an acknowledge turns a pending line into a vector. The slave reaches the processor
 * only through one input of the master, so UpdateCascade must follow whatever may change the
 * slave's request. Initialisation starts at the command port and continues with data port writes,
 * which initStep_ tells apart from mask writes.
 */
#include "pc/machine/pic8259.h"

namespace pc {

namespace {

constexpr uint8_t Bit(int line) {
  return static_cast<uint8_t>(1u << line);
}

// Command port values.
constexpr uint8_t kIcw1 = 0x10;
constexpr uint8_t kIcw1NeedIcw4 = 0x01;
constexpr uint8_t kIcw1Single = 0x02;
constexpr uint8_t kOcw3 = 0x08;
constexpr uint8_t kOcw3ReadRegister = 0x02;
constexpr uint8_t kOcw3ReadIsr = 0x01;
constexpr uint8_t kIcw4AutoEoi = 0x02;

// OCW2 commands, in bits 5-7.
constexpr int kOcw2NonSpecificEoi = 1;
constexpr int kOcw2SpecificEoi = 3;
constexpr int kOcw2RotateNonSpecificEoi = 5;
constexpr int kOcw2RotateSpecificEoi = 7;

// On an AT the bus's IRQ 2 pin is wired to the slave's first input.
constexpr int kRedirectedIrq2 = 9;

}  // namespace

uint8_t Pic8259::Acknowledge() {
  const int line = PendingLine();
  if (line < 0) return static_cast<uint8_t>(vectorBase_ + 7);
  irr_ &= ~Bit(line);
  if (!autoEoi_) isr_ |= Bit(line);
  return static_cast<uint8_t>(vectorBase_ + line);
}

uint8_t Pic8259::ReadCommand() const {
  return readIsr_ ? isr_ : irr_;
}

void Pic8259::WriteOtherCommand(uint8_t value) {
  if (value & kIcw1) {
    needIcw4_ = (value & kIcw1NeedIcw4) != 0;
    single_ = (value & kIcw1Single) != 0;
    irr_ = isr_ = imr_ = 0;
    readIsr_ = false;
    autoEoi_ = false;
    // 11h leads through steps 2, 3, 4 and 0; 13h, a single controller, skips step 3.
    initStep_ = 2;
    return;
  }
  if (value & kOcw3) {
    // The choice lasts: after 0Bh, command port reads give the in-service register until 0Ah or a
    // new initialisation.
    if (value & kOcw3ReadRegister) readIsr_ = (value & kOcw3ReadIsr) != 0;
    return;
  }
  // OCW2. Rotation is not modelled: the BIOS never turns it on.
  switch (value >> 5) {
    case kOcw2NonSpecificEoi:
    case kOcw2RotateNonSpecificEoi:
      NonSpecificEoi();
      break;
    case kOcw2SpecificEoi:
    case kOcw2RotateSpecificEoi:
      isr_ &= ~Bit(value & 0x07);
      break;
    default:
      break;
  }
}

void Pic8259::WriteData(uint8_t value) {
  switch (initStep_) {
    case 2:  // ICW2: the vector base
      vectorBase_ = value & 0xF8;
      initStep_ = single_ ? (needIcw4_ ? 4 : 0) : 3;
      return;
    case 3:  // ICW3: the cascade wiring, fixed on this board
      initStep_ = needIcw4_ ? 4 : 0;
      return;
    case 4:  // ICW4
      autoEoi_ = (value & kIcw4AutoEoi) != 0;
      initStep_ = 0;
      return;
    default:
      imr_ = value;
  }
}

Pic8259Pair::Pic8259Pair() {
  master_.WriteData(kBiosMasterMask);
  slave_.WriteData(kBiosSlaveMask);
}

void Pic8259Pair::UpdateCascade() {
  master_.SetInput(kCascadeLine, slave_.Interrupt());
}

void Pic8259Pair::SetOtherIrq(int line, bool level) {
  if (line == kCascadeLine) line = kRedirectedIrq2;
  if (line < 8 || line > 15) return;
  slave_.SetInput(line - 8, level);
  UpdateCascade();
}

uint8_t Pic8259Pair::Acknowledge() {
  uint8_t vector;
  if (master_.PendingLine() != kCascadeLine) {
    vector = master_.Acknowledge();
  } else {
    // The master's vector is dropped, but the call marks its cascade line in service. Without
    // automatic ends, both controllers then await an end of interrupt.
    master_.Acknowledge();
    vector = slave_.Acknowledge();
    UpdateCascade();
  }
  return vector;
}

uint8_t Pic8259Pair::In(uint16_t port) {
  switch (port) {
    case 0x20:
      return master_.ReadCommand();
    case 0x21:
      return master_.ReadData();
    case 0xA0:
      return slave_.ReadCommand();
    case 0xA1:
      return slave_.ReadData();
    default:
      return 0xFF;
  }
}

void Pic8259Pair::OutOther(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x21:
      master_.WriteData(value);
      return;
    case 0xA0:
      slave_.WriteCommand(value);
      UpdateCascade();
      return;
    case 0xA1:
      slave_.WriteData(value);
      UpdateCascade();
      return;
    default:
      return;
  }
}

}  // namespace pc
