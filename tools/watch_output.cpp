#include "tools/watch_output.h"

#include <cstddef>
#include <cstdint>

#include "tools/watch_text.h"

namespace watch {

namespace {

constexpr char kEsc = 0x1B;
// Longest parameter text of a sequence kept: "25;80" is what a door needs.
constexpr size_t kLongestParameters = 16;

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// A CSI sequence that draws: a cursor move, a colour, an erasure of the screen (not of the
// terminal's scrollback, 3J), or the cursor shown or hidden.
bool Drawing(std::string_view parameters, char final) {
  if (parameters == "?25") return final == 'h' || final == 'l';
  for (char c : parameters)
    if (!Digit(c) && c != ';') return false;
  if (final == 'J')
    return parameters.empty() || parameters == "0" || parameters == "1" || parameters == "2";
  return std::string_view("ABCDGHKdfm").find(final) != std::string_view::npos;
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
    } else if (const size_t n = PrintableAt(s, i); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace watch
