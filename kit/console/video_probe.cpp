#include "kit/console/video_probe.h"

#include "pc/machine/interrupts.h"

namespace korvex {

namespace {

// BX goes in as 0010h and comes back unchanged when no EGA BIOS answers, which is what
// HasEgaOrBetter tests.
pc::Registers EgaInformation() {
  pc::Registers r;
  r.set_ah(0x12);
  r.bx = 0x0010;
  pc::Intr(0x10, r);
  return r;
}

void SetCursorShape(uint16_t cx) {
  pc::Registers r;
  r.ax = 0x0100;
  r.cx = cx;
  pc::Intr(0x10, r);
}

}  // namespace

bool HasEgaOrBetter() {
  return EgaInformation().bx != 0x0010;
}

uint8_t AdapterType() {
  if (HasEgaOrBetter()) return EgaInformation().bh() == 0 ? 3 : 2;
  pc::Registers r;
  pc::Intr(0x11, r);
  // Bits 4-5 of the equipment word; 3 means monochrome.
  const int initialMode = (r.al() >> 4) & 0x03;
  return initialMode == 3 ? 0 : 1;
}

uint16_t CharacterHeight() {
  switch (AdapterType()) {
    case 0:
      return 14;
    case 1:
      return 8;
    default: {
      pc::Registers r;
      r.ax = 0x1130;
      r.bx = 0x0000;
      pc::Intr(0x10, r);
      return r.cx;
    }
  }
}

void CursorHide() {
  SetCursorShape(0x2000);
}

void CursorShow() {
  const uint16_t h = CharacterHeight();
  SetCursorShape(static_cast<uint16_t>(((h - 2) & 0xFF) << 8 | ((h - 1) & 0xFF)));
}

}  // namespace korvex
