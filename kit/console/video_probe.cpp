#include "kit/console/video_probe.h"

#include "kit/state/door_state.h"
#include "pc/interrupts.h"

namespace {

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

bool HasEgaOrBetter() { return EgaInformation().bx != 0x0010; }

uint8_t AdapterType() {
  if (HasEgaOrBetter()) return EgaInformation().bh() == 0 ? 3 : 2;
  pc::Registers r;
  pc::Intr(0x11, r);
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

void CursorHide() { SetCursorShape(0x2000); }

void CursorShow() {
  const uint16_t h = CharacterHeight();
  SetCursorShape(static_cast<uint16_t>(((h - 2) & 0xFF) << 8 | ((h - 1) & 0xFF)));
}

void ProbeEnvironment() {
  bool desqview = false, windows = false, os2 = false, windowsNt = false;
  uint8_t trueMajor = 0;
  Door.Multitasker = 0;

  pc::Registers r;
  r.ax = 0x2B01;
  r.cx = 0x4445;  // "DE"
  r.dx = 0x5351;  // "SQ"
  pc::Intr(0x21, r);
  desqview = r.al() != 0xFF;

  if (!desqview) {
    r = pc::Registers{};
    r.ax = 0x1600;
    pc::Intr(0x2F, r);
    const uint8_t al = r.al();
    windows = al != 0x00 && al != 0x01 && al != 0x80 && al != 0xFF;
  }
  if (!desqview && !windows) {
    r = pc::Registers{};
    r.ax = 0x3000;
    pc::Intr(0x21, r);
    const uint8_t major = r.al();
    os2 = major == 10 || major == 20;
    if (!os2 && major >= 5 && major <= 9) {
      r = pc::Registers{};
      r.ax = 0x3306;
      pc::Intr(0x21, r);
      trueMajor = r.bl();
      windowsNt = r.bx == 0x3205;  // true version 5.50
    }
  }

  if (desqview)
    Door.Multitasker = 1;
  else if (windows)
    Door.Multitasker = 2;
  else if (os2)
    Door.Multitasker = 3;
  else if (windowsNt)
    Door.Multitasker = 4;
  else if (trueMajor >= 5)
    Door.Multitasker = 5;
  else
    Door.Multitasker = 0;
}
