// The PC's scan codes: an extended key is a 0 followed by its scan code in the keyboard buffer.
#pragma once

#include <cstdint>

namespace pc {

// The PC's scan codes of the keys the key decoder knows, unmodified. The kit reads F1 to F10 as
// the sysop's keys.
enum ScanCode : uint8_t {
  kScanF1 = 0x3B,
  kScanF2 = 0x3C,
  kScanF3 = 0x3D,
  kScanF4 = 0x3E,
  kScanF5 = 0x3F,
  kScanF6 = 0x40,
  kScanF7 = 0x41,
  kScanF8 = 0x42,
  kScanF9 = 0x43,
  kScanF10 = 0x44,
  kScanF11 = 0x85,
  kScanF12 = 0x86,
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPageUp = 0x49,
  kScanLeft = 0x4B,
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPageDown = 0x51,
  kScanInsert = 0x52,
  kScanDelete = 0x53,
  kScanShiftTab = 0x0F,
};

}  // namespace pc
