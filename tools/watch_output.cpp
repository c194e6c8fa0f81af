#include "tools/watch_output.h"

#include <cstddef>
#include <cstdint>

namespace watch {

namespace {

constexpr char kEsc = 0x1B;
// Longest parameter text of a sequence kept: "25;80" is what a door needs.
constexpr size_t kLongestParameters = 16;

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// A CSI sequence that draws: a cursor move, a colour, an erasure, or the cursor shown or hidden.
bool Drawing(std::string_view parameters, char final) {
  if (parameters == "?25") return final == 'h' || final == 'l';
  for (char c : parameters)
    if (!Digit(c) && c != ';') return false;
  return std::string_view("ABCDGHJKdfm").find(final) != std::string_view::npos;
}

// The length of the UTF-8 character at `s[i]` when it is a well-formed one that is no C1
// control (those are controls to a terminal, not glyphs); 0 otherwise.
size_t Character(std::string_view s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (b >= 0xF5) n = 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  if (b == 0xC2 && static_cast<uint8_t>(s[i + 1]) < 0xA0) return 0;  // U+0080 to U+009F
  return n;
}

}  // namespace

std::string TerminalSafe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c == kEsc) {
      if (i + 1 < s.size() && s[i + 1] == '[') {
        size_t k = i + 2;
        while (k < s.size() && (Digit(s[k]) || s[k] == ';' || s[k] == '?') &&
               k - i - 2 <= kLongestParameters)
          ++k;
        if (k < s.size()) {
          const std::string_view parameters = s.substr(i + 2, k - i - 2);
          if (parameters.size() <= kLongestParameters && Drawing(parameters, s[k]))
            out.append(s.substr(i, k - i + 1));
          // Any other sequence goes whole, up to and with its final byte.
          while (k < s.size() && !(s[k] >= 0x40 && s[k] <= 0x7E))
            ++k;
        }
        i = k + 1;
      } else {
        i += 2;  // ESC and what follows it: no sequence of a screen
      }
    } else if (c == '\r' || c == '\n' || c == '\b') {
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (const size_t n = Character(s, i); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace watch
