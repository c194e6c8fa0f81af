#include "pc/host/keyboard.h"

#include "pc/host/idle.h"

namespace pc {

namespace {

struct Buffer {
  uint8_t codes[kKeyboardBufferSize];
  size_t head = 0;  // next to take
  size_t count = 0;
};

Buffer& Keys() {
  static Buffer buffer;
  return buffer;
}

bool attached = false;

void Put(uint8_t code) {
  Buffer& b = Keys();
  // A full buffer drops the key, as the BIOS does (it beeps).
  if (b.count == kKeyboardBufferSize) return;
  b.codes[(b.head + b.count) % kKeyboardBufferSize] = code;
  ++b.count;
}

}  // namespace

void PushKey(uint8_t ch) {
  Put(ch);
  NoteActivity();
}

void PushExtendedKey(uint8_t scanCode) {
  // An extended key is two codes; never store half of one.
  if (Keys().count + 2 > kKeyboardBufferSize) return;
  Put(0);
  Put(scanCode);
  NoteActivity();
}

bool KeyInBuffer() {
  return Keys().count > 0;
}

uint8_t TakeKey() {
  Buffer& b = Keys();
  if (b.count == 0) return 0;
  const uint8_t code = b.codes[b.head];
  b.head = (b.head + 1) % kKeyboardBufferSize;
  --b.count;
  return code;
}

void ClearKeyboard() {
  Keys() = Buffer{};
}

bool KeyboardAttached() {
  return attached;
}
void SetKeyboardAttached(bool on) {
  attached = on;
}

}  // namespace pc
