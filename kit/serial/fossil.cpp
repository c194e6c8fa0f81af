#include "kit/serial/fossil.h"

#include "pc/machine/interrupts.h"

namespace korvex {

uint16_t FossilPort = 0;

namespace {

constexpr uint8_t kFossilVector = 0x14;
constexpr uint16_t kFossilSignature = 0x1954;
// The driver's extended call that sets a speed exactly (pc/machine/fossil.h).
constexpr uint8_t kExactSpeed = 0x1E;

pc::Registers Call(uint8_t function, uint8_t al = 0) {
  pc::Registers r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = FossilPort;
  pc::Intr(kFossilVector, r);
  return r;
}

}  // namespace

uint8_t FossilSpeedSetting(int32_t bps) {
  uint8_t code = 0;
  switch (bps) {
    case 300:
    case 57600:  // the speeds above 38400 reuse the codes of the slow ones
      code = 2;
      break;
    case 600:
    case 76800:
      code = 3;
      break;
    case 1200:
    case 115200:
      code = 4;
      break;
    case 2400:
      code = 5;
      break;
    case 4800:
      code = 6;
      break;
    case 9600:
      code = 7;
      break;
    case 38400:
      code = 1;
      break;
    default:  // 19200 and everything not in the table
      code = 0;
  }
  return static_cast<uint8_t>(code * 0x20 + 0x03);
}

bool FossilInit() {
  pc::Registers r;
  r.set_ah(0x04);
  r.bx = 0x0000;  // no break-flag address
  r.dx = FossilPort;
  pc::Intr(kFossilVector, r);
  return r.ax == kFossilSignature;
}

void FossilDeinit() {
  Call(0x05);
}
bool FossilSpeedHasCode(int32_t bps) {
  switch (bps) {
    case 300:
    case 600:
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
      return true;
    default:
      return false;
  }
}

void FossilSetSpeed(int32_t bps) {
  if (FossilSpeedHasCode(bps)) {
    Call(0x00, FossilSpeedSetting(bps));
    return;
  }
  // Function 00h cannot carry this speed: its codes above 38400 are those of 300, 600 and
  // 1200 bps, and any other speed would become 19200, which leaves a modem locked at 115200
  // talking at 1200. Asked for exactly through the driver's extended call instead; a driver
  // without it leaves the port at the speed it has.
  if (bps <= 0) return;
  pc::Registers r;
  r.set_ah(kExactSpeed);
  r.bx = static_cast<uint16_t>(bps & 0xFFFF);
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(bps) >> 16);
  r.dx = FossilPort;
  pc::Intr(kFossilVector, r);
}
void FossilSend(uint8_t byte) {
  Call(0x01, byte);
}

uint8_t FossilReceive() {
  const pc::Registers status = Call(0x03);
  if ((status.ah() & 0x01) == 0) return 0;
  return Call(0x02).al();
}

bool FossilByteWaiting() {
  return (Call(0x03).ah() & 0x01) != 0;
}
bool FossilCarrier() {
  return (Call(0x03).al() & 0x80) != 0;
}
void FossilFlushOutput() {
  Call(0x08);
}
void FossilPurgeOutput() {
  Call(0x09);
}
void FossilPurgeInput() {
  Call(0x0A);
}

}  // namespace korvex
