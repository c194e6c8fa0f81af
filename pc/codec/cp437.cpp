/*
 * Converts between CP437 bytes and Unicode through one 256-entry table, read forward by index and
 * backward by binary search. The search array and the ready-made UTF-8 strings for the upper half
 * are function-local statics, built on first use and only read afterwards. Text from a file is
 * walked twice: the first pass decides whether it is UTF-8 at all, and only then does the second
 * build the converted copy.
 */
#include "pc/codec/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pc/codec/utf8.h"

namespace pc {

namespace {

// What the PC's character generator draws for each byte.
constexpr uint16_t kGlyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Three bytes are the longest form needed, since the table holds 16-bit values. For example 00E9h
// gives C3 A9, and 2592h gives E2 96 92.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Unicode to byte, sorted by code point, for the characters above 7Fh.
struct Reverse {
  std::array<std::pair<uint32_t, uint8_t>, 128> entries;
  Reverse() {
    // The lower half is left out, so the glyph of a control byte has no entry: 266Ah, drawn for
    // 0Dh, is not found instead of turning into a CR.
    for (int b = 0x80; b < 0x100; ++b)
      entries[b - 0x80] = {kGlyphs[b], static_cast<uint8_t>(b)};
    std::sort(entries.begin(), entries.end());
  }
};

// The UTF-8 forms of 80h-FFh, made once.
struct HighForms {
  std::array<std::string, 128> forms;
  HighForms() {
    for (int b = 0x80; b < 0x100; ++b)
      AppendUtf8(forms[b - 0x80], kGlyphs[b]);
  }
};

// Walks the text as UTF-8, calling `character` with each code point; false at the first byte
// that is not UTF-8.
template <typename Character>
bool EachUtf8Character(std::string_view text, Character character) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    const size_t length = utf8::SequenceLength(lead);
    // A length of 0 would leave the loop standing still, and a character cut off by the end of the
    // text must fail before its missing bytes are read.
    if (length == 0 || text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k)
      if (!utf8::Continues(lead, k, static_cast<uint8_t>(text[i + k]))) return false;
    character(utf8::Decode(text.substr(i, length)));
    i += length;
  }
  return true;
}

constexpr uint32_t kByteOrderMark = 0xFEFF;

}  // namespace

// The table has the no-break space 00A0h for FFh; here it becomes an ordinary space, as 00h
// already does.
uint32_t Cp437ToUnicode(uint8_t byte) {
  return byte == 0xFF ? 0x0020 : kGlyphs[byte];
}

std::string Cp437ToUtf8(uint8_t byte) {
  std::string out;
  AppendUtf8(out, Cp437ToUnicode(byte));
  return out;
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text)
    AppendUtf8(out, Cp437ToUnicode(c));
  return out;
}

// Expects 80h-FFh: the mask turns B1h into index 31h, but would also map 31h there. The view
// points into the static table, so it outlives the call.
std::string_view Cp437HighToUtf8(uint8_t byte) {
  static const HighForms high;
  return high.forms[byte & 0x7F];
}

int UnicodeToCp437(uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  static const Reverse reverse;
  // Pairs compare by code point first, then byte. With byte 0 the probe sorts just before a real
  // entry: {E9h, 0} lands on {E9h, 82h}.
  auto it = std::lower_bound(reverse.entries.begin(), reverse.entries.end(),
                             std::pair<uint32_t, uint8_t>{cp, 0});
  if (it != reverse.entries.end() && it->first == cp) return it->second;
  return -1;
}

std::string FileTextToCp437(std::string_view text) {
  bool beyondAscii = false;
  const bool valid = EachUtf8Character(text, [&](uint32_t cp) { beyondAscii |= cp >= 0x80; });
  // A byte-order mark counts as beyond ASCII, so a text of a mark and plain ASCII still goes on to
  // lose the mark.
  if (!valid || !beyondAscii) return std::string(text);

  std::string out;
  // Enough for the whole result, as each character takes at least one byte in and gives at most
  // one out.
  out.reserve(text.size());
  bool first = true;
  EachUtf8Character(text, [&](uint32_t cp) {
    // Only a mark in first place is dropped; a later one has no CP437 byte and becomes '?'.
    const bool mark = first && cp == kByteOrderMark;
    first = false;
    if (mark) return;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      return;
    }
    const int b = UnicodeToCp437(cp);
    out += b >= 0x80 ? static_cast<char>(b) : '?';
  });
  return out;
}

}  // namespace pc
