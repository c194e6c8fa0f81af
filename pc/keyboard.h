// The keyboard: a buffer of PC key codes as the BIOS keeps them. An ordinary key is one byte; an
// extended key is a 0 followed by its scan code (F1..F10 are 3Bh..44h).
//
// The host console feeds the buffer through the key decoder (key_decoder.h); tests push codes
// directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

constexpr size_t kKeyboardBufferSize = 256;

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

void PushKey(uint8_t ch);
void PushExtendedKey(uint8_t scanCode);

// True when a code can be read at once. Looks at the buffer only: what the host terminal sent
// is moved into the buffer at wait points.
bool KeyInBuffer();

// Takes the next code; 0 if the buffer is empty (callers test KeyInBuffer first).
uint8_t TakeKey();

// Empties the buffer.
void ClearKeyboard();

// True while some keyboard is attached (a terminal or keys from standard input). When the
// keys of standard input have run out and no terminal is attached, a program waiting for a key
// would wait for ever; the console then ends it.
bool KeyboardAttached();
void SetKeyboardAttached(bool attached);

}  // namespace pc
