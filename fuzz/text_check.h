// What may reach a sysop's terminal from a door, checked byte by byte with a strict UTF-8
// decoder of the fuzzers' own (not the code under test's): ASCII from blank to tilde, the line
// ends a caller allows, and whole characters of U+00A0 and up in their shortest form, no
// surrogate, nothing past U+10FFFF. Aborts with `what` and the offset of the first other byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// The length of the character at s[i] by the rule above; 0 when there is none.
inline size_t TextCharacterAt(std::string_view s, size_t i) {
  const auto c = static_cast<uint8_t>(s[i]);
  if (c < 0x80) return c >= 0x20 && c < 0x7F ? 1 : 0;
  const size_t n = c >= 0xF0 && c < 0xF8   ? 4
                   : c >= 0xE0 && c < 0xF0 ? 3
                   : c >= 0xC0 && c < 0xE0 ? 2
                                           : 0;
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t cp = c & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3Fu);
  }
  const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < shortest[n] || cp < 0xA0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

// `lineEnds`: the bytes besides text that may stand alone ("\n" for a table, "" for one line).
inline void CheckText(std::string_view s, std::string_view lineEnds, const char* what) {
  for (size_t i = 0; i < s.size();) {
    if (lineEnds.find(s[i]) != std::string_view::npos) {
      ++i;
      continue;
    }
    const size_t n = TextCharacterAt(s, i);
    if (n == 0) {
      std::fprintf(stderr, "%s: byte %02X at %zu is no text\n", what,
                   static_cast<unsigned>(static_cast<uint8_t>(s[i])), i);
      std::abort();
    }
    i += n;
  }
}
