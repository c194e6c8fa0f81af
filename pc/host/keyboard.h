// The keyboard: a buffer of PC key codes as the BIOS keeps them. An ordinary key is one byte; an
// extended key is a 0 followed by its scan code (F1..F10 are 3Bh..44h).
//
// The host console feeds the buffer through the key decoder (key_decoder.h); tests push codes
// directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/codec/scan_code.h"

namespace pc {

constexpr size_t kKeyboardBufferSize = 256;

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
