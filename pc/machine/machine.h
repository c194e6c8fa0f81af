// Which machine the BIOS and DOS services answer for. KORVEX_MACHINE picks one; the default is a
// VGA colour PC with a 16-line font running DOS 7 with nothing else.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

struct MachineProfile {
  uint8_t dosMajor = 7, dosMinor = 10;    // interrupt 21h function 30h
  uint8_t trueMajor = 7, trueMinor = 10;  // interrupt 21h function 3306h
  uint8_t windowsAnswer = 0;              // AL of interrupt 2Fh function 1600h
  bool desqview = false;                  // answers the DESQview signature call
  bool uart16550 = false;                 // the serial cards are 16550s (pc/machine/uart8250.h)
  uint8_t uartFcrAsLeft = 0;              // their FCR as the software before us left it
};

// Known names: "" or "dos7" (the default), "dos4", "dos622", "windows", "windows2", "os2", "nt",
// "desqview". An unknown name gives the default. A name may be followed, after a comma, by the
// serial cards: "16550" (FIFO off, as after power-on) or "16550fifo" (FIFO left on at a trigger
// of 4 bytes by an earlier program); alone, "16550" means the default machine with them. The
// cards are 8250s otherwise.
MachineProfile MachineByName(std::string_view name);

// The profile in force; StartMachine reads KORVEX_MACHINE into it.
MachineProfile& Machine();

}  // namespace pc
