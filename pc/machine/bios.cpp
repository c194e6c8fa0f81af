// The BIOS and DOS services of the machine: video (10h), equipment list (11h), the FOSSIL driver
// (14h), DESQview's calls (15h), DOS (21h), DOS idle (28h) and the multiplex interrupt (2Fh).
#include <cstdlib>

#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/machine/fossil.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"

namespace pc {

namespace {

// The serial cards' word of a machine name; false when the word is not one.
bool SetSerialCards(std::string_view word, MachineProfile& m) {
  if (word == "16550") {
    m.uart16550 = true;
    m.uartFcrAsLeft = 0x00;
  } else if (word == "16550fifo") {
    m.uart16550 = true;
    m.uartFcrAsLeft = 0x41;  // FIFO on, trigger level 4
  } else {
    return false;
  }
  return true;
}

}  // namespace

MachineProfile MachineByName(std::string_view name) {
  MachineProfile m;
  if (const size_t comma = name.find(','); comma != std::string_view::npos) {
    MachineProfile cards;
    if (SetSerialCards(name.substr(comma + 1), cards)) {
      m = MachineByName(name.substr(0, comma));
      m.uart16550 = cards.uart16550;
      m.uartFcrAsLeft = cards.uartFcrAsLeft;
    }
    return m;
  }
  if (SetSerialCards(name, m)) return m;
  if (name == "dos4") {
    m.dosMajor = m.trueMajor = 4;
    m.dosMinor = m.trueMinor = 0;
  } else if (name == "dos622") {
    m.dosMajor = m.trueMajor = 6;
    m.dosMinor = m.trueMinor = 22;
  } else if (name == "windows") {
    m.dosMajor = m.trueMajor = 6;
    m.dosMinor = m.trueMinor = 22;
    m.windowsAnswer = 0x03;  // Windows 3.x in enhanced mode: AL is its major version
  } else if (name == "windows2") {
    m.dosMajor = m.trueMajor = 3;
    m.dosMinor = m.trueMinor = 30;
    m.windowsAnswer = 0x01;  // Windows/386 2.x
  } else if (name == "os2") {
    m.dosMajor = m.trueMajor = 20;
    m.dosMinor = m.trueMinor = 30;
  } else if (name == "nt") {
    m.dosMajor = 5;
    m.dosMinor = 0;
    m.trueMajor = 5;
    m.trueMinor = 50;
  } else if (name == "desqview") {
    m.dosMajor = m.trueMajor = 6;
    m.dosMinor = m.trueMinor = 22;
    m.desqview = true;
  }
  return m;
}

MachineProfile& Machine() {
  static MachineProfile profile;
  return profile;
}

namespace {

constexpr uint8_t kFontHeight = 16;

void VideoService(Registers& r) {
  Frame& f = Video().frame;
  switch (r.ah()) {
    case 0x00: {  // set video mode
      Video().mode = r.al() & 0x7F;
      if ((r.al() & 0x80) == 0)
        for (auto& row : f.cells)
          for (Cell& c : row)
            c = Cell{};
      f.cursorColumn = f.cursorRow = 0;
      f.cursorStart = kFontHeight - 2;
      f.cursorEnd = kFontHeight - 1;
      break;
    }
    case 0x01:  // set cursor shape
      f.cursorStart = r.ch();
      f.cursorEnd = r.cl();
      break;
    case 0x02:  // set cursor position
      if (r.dh() < kScreenRows) f.cursorRow = r.dh();
      if (r.dl() < kScreenColumns) f.cursorColumn = r.dl();
      break;
    case 0x03:  // cursor position and shape
      r.set_dh(f.cursorRow);
      r.set_dl(f.cursorColumn);
      r.set_ch(f.cursorStart);
      r.set_cl(f.cursorEnd);
      break;
    case 0x0F:  // current video mode
      r.set_al(Video().mode);
      r.set_ah(kScreenColumns);
      r.set_bh(0);
      break;
    case 0x11:
      if (r.al() == 0x30) {  // font information
        r.cx = kFontHeight;
        r.set_dl(kScreenRows - 1);
      }
      break;
    case 0x12:
      if (r.bl() == 0x10) {  // EGA information: colour mode, 256 KB
        r.set_bh(0);
        r.set_bl(3);
        r.cx = 0x0009;
      }
      break;
    default:
      break;
  }
}

void EquipmentService(Registers& r) {
  // Two floppies absent, a maths coprocessor, 80 x 25 colour as the initial video mode.
  r.ax = 0x0022;
}

void DesqviewService(Registers& r) {
  // 101Ah and 1025h switch to and from DESQview's own stack; 1000h gives up the time slice.
  if (Machine().desqview && r.ax == 0x1000) ReleaseSlice();
}

void DosService(Registers& r) {
  const MachineProfile& m = Machine();
  switch (r.ah()) {
    case 0x2B:  // set date; the DESQview signature call when CX:DX = 'DESQ'
      if (r.al() == 0x01 && r.cx == 0x4445 && r.dx == 0x5351 && m.desqview) {
        r.set_al(0);
        r.bx = 0x0209;  // DESQview 2.09
      } else {
        r.set_al(0xFF);  // an invalid date
      }
      break;
    case 0x2C: {  // time of day
      const TimeOfDay t = GetTime();
      r.set_ch(static_cast<uint8_t>(t.hour));
      r.set_cl(static_cast<uint8_t>(t.minute));
      r.set_dh(static_cast<uint8_t>(t.second));
      r.set_dl(static_cast<uint8_t>(t.hundredths));
      break;
    }
    case 0x30:
      r.set_al(m.dosMajor);
      r.set_ah(m.dosMinor);
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x33:
      if (r.al() == 0x06) {
        r.set_bl(m.trueMajor);
        r.set_bh(m.trueMinor);
        r.dx = 0;
      }
      break;
    default:
      break;
  }
}

void DosIdleService(Registers&) {
  ReleaseSlice();
}

void MultiplexService(Registers& r) {
  if (r.ax == 0x1600) {
    r.set_al(Machine().windowsAnswer);
  } else if (r.ax == 0x1680) {
    // Every environment this machine stands in for accepts the release call.
    ReleaseSlice();
    r.set_al(0);
  }
}

}  // namespace

void InstallBiosServices() {
  SetIntVec(0x10, VideoService);
  SetIntVec(0x11, EquipmentService);
  SetIntVec(0x14, FossilService);
  SetIntVec(0x15, DesqviewService);
  SetIntVec(0x21, DosService);
  SetIntVec(0x28, DosIdleService);
  SetIntVec(0x2F, MultiplexService);
}

}  // namespace pc
