// Code page 437, the character set of the PC's text screen, to and from Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The Unicode code point the PC shows for a byte; control bytes are their glyphs (01h is a
// smiling face, 1Bh a left arrow), 00h and FFh show as blanks.
uint32_t Cp437ToUnicode(uint8_t byte);
// The same as UTF-8.
std::string Cp437ToUtf8(uint8_t byte);
// A whole text of CP437 bytes as UTF-8.
std::string Cp437TextToUtf8(std::string_view text);
// A byte 80h-FFh as UTF-8, for a terminal that shows text rather than the PC's screen: the
// code page's standard table, where FFh is the no-break space it stands for (the screen draws
// it as a plain blank), so that every character reads back as the byte it came from.
std::string_view Cp437HighToUtf8(uint8_t byte);
// The code page 437 byte for a Unicode code point, or -1 when the code page has none. Plain
// ASCII maps to itself.
int UnicodeToCp437(uint32_t codePoint);

// Text from a file a sysop may have written with a Linux editor, which saves UTF-8. A text that
// is entirely valid UTF-8 and holds at least one character beyond ASCII becomes CP437, each
// character the code page lacks a '?'; any other text is CP437 already and comes back as it
// is. A byte-order mark at the start is dropped. The characters the code page has only as the
// glyph of a control byte (a smiling face, a note) become '?' as well, so the text never gains
// a control byte it did not have: no new line break, no ESC.
std::string FileTextToCp437(std::string_view text);

}  // namespace pc
