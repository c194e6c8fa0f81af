#include "pc/codec/charset.h"

#include "pc/codec/cp437.h"
#include "pc/codec/utf8.h"

namespace pc {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr char kClear[] = "\x1b[2J";
constexpr size_t kClearLength = sizeof kClear - 1;
constexpr std::string_view kHome = "\x1b[H";

}  // namespace

void CharsetFilter::Encode(uint8_t byte, std::string& out) {
  if (charset_ == Charset::kUtf8 && byte >= 0x80)
    out += Cp437HighToUtf8(byte);
  else
    out += static_cast<char>(byte);

  // Watched in both character sets: every terminal gets its cursor home after a clear.
  if (byte == static_cast<uint8_t>(kClear[clearMatched_])) {
    if (++clearMatched_ < kClearLength) return;
    clearMatched_ = 0;
    out += kHome;
  } else {
    clearMatched_ = byte == kEsc ? 1 : 0;
  }
}

void CharsetFilter::Encode(std::string_view cp437, std::string& out) {
  for (char c : cp437)
    Encode(static_cast<uint8_t>(c), out);
}

void CharsetFilter::Input(std::string_view bytes, std::string& out) {
  for (char c : bytes)
    Take(static_cast<uint8_t>(c), out);
}

void CharsetFilter::Flush(std::string& out) {
  GiveHeld(out);
}

void CharsetFilter::GiveHeld(std::string& out) {
  out.append(reinterpret_cast<const char*>(held_), heldSize_);
  heldSize_ = 0;
}

void CharsetFilter::Take(uint8_t byte, std::string& out) {
  if (charset_ == Charset::kCp437) {
    GiveHeld(out);
    out += static_cast<char>(byte);
    return;
  }
  if (heldSize_ != 0) {
    if (!utf8::Continues(held_[0], heldSize_, byte)) {
      // Not UTF-8 after all: what was held is CP437, and this byte starts afresh.
      GiveHeld(out);
      Take(byte, out);
      return;
    }
    held_[heldSize_++] = byte;
    if (heldSize_ < utf8::SequenceLength(held_[0])) return;
    const uint32_t cp =
        utf8::Decode(std::string_view(reinterpret_cast<const char*>(held_), heldSize_));
    heldSize_ = 0;
    // The code page's table draws glyphs for the control bytes too (a smiling face for 01h, an
    // arrow for 1Bh), but a caller who types that glyph must not send the door a control, so
    // only the characters of 80h-FFh count; the rest are dropped.
    const int cp437 = UnicodeToCp437(cp);
    if (cp437 >= 0x80) out += static_cast<char>(cp437);
    return;
  }
  const size_t length = utf8::SequenceLength(byte);
  if (length <= 1) {
    // ASCII, controls included, and bytes that can never start a character pass as they are.
    out += static_cast<char>(byte);
    return;
  }
  held_[heldSize_++] = byte;
}

}  // namespace pc
