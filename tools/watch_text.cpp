#include "tools/watch_text.h"

#include <cstdint>

#include "pc/codec/utf8.h"

namespace watch {

size_t PrintableAt(std::string_view s, size_t i) {
  const auto lead = static_cast<uint8_t>(s[i]);
  if (lead < 0x80) return lead >= 0x20 && lead < 0x7F ? 1 : 0;
  const size_t n = pc::utf8::SequenceLength(lead);
  if (n < 2 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (!pc::utf8::Continues(lead, k, static_cast<uint8_t>(s[i + k]))) return 0;
  // C2 80 to C2 9F: U+0080 to U+009F, the C1 controls.
  if (lead == 0xC2 && static_cast<uint8_t>(s[i + 1]) < 0xA0) return 0;
  return n;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const size_t n = PrintableAt(text, i); n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

}  // namespace watch
