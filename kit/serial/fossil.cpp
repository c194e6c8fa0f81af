#include "kit/serial/fossil.h"

#include "kit/serial/port.h"
#include "pc/interrupts.h"

namespace {

constexpr uint8_t kFossilVector = 0x14;
constexpr uint16_t kFossilSignature = 0x1954;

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
void FossilSetSpeed(int32_t bps) {
  Call(0x00, FossilSpeedSetting(bps));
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
