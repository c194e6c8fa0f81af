// Reading UTF-8 one byte at a time, strictly: overlong forms, surrogates and code points past
// U+10FFFF are not UTF-8 at all, and the second byte of a sequence already tells them apart.
// That lets a reader give up on a broken sequence at the first byte that breaks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc::utf8 {

// How many bytes a sequence starting with `lead` has; 0 when the byte cannot start one
// (continuation bytes, C0h and C1h, F5h and up). ASCII is 1.
constexpr size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may stand at position `index` (1 or more) of a sequence started by `lead`.
// The second byte's range is narrowed for the leads whose plain range would allow an overlong
// form (E0h, F0h), a surrogate (EDh) or a code point past U+10FFFF (F4h).
constexpr bool Continues(uint8_t lead, size_t index, uint8_t byte) {
  uint8_t low = 0x80, high = 0xBF;
  if (index == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

// The code point of a complete sequence that SequenceLength and Continues accepted.
constexpr uint32_t Decode(std::string_view sequence) {
  if (sequence.size() == 1) return static_cast<uint8_t>(sequence[0]);
  uint32_t cp = static_cast<uint8_t>(sequence[0]) & (0x7F >> sequence.size());
  for (size_t i = 1; i < sequence.size(); ++i)
    cp = (cp << 6) | (static_cast<uint8_t>(sequence[i]) & 0x3F);
  return cp;
}

}  // namespace pc::utf8
