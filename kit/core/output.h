// The output path: every piece of text, colour change and cursor move the door or the kit shows
// goes through here. Each operation sends the caller the ANSI bytes for the effect (unless the
// door runs locally) and reproduces the effect on the sysop's screen. Text, line ends and clears
// go to the caller first; colour changes and cursor moves change the local screen first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

// PC colour 0-7 to its ANSI foreground and background codes.
extern const uint8_t AnsiForeground[8];
extern const uint8_t AnsiBackground[8];

void SendRemote(std::string_view s);
void WriteText(std::string_view s);
void WriteChar(uint8_t ch);
// One byte to the caller as it is, and to the local screen as its glyph, a control byte too:
// text the other side typed, which must not ring or move anything on the sysop's console.
void WriteGlyph(uint8_t ch);
void WriteLine(std::string_view s = {});
void ClearScreen();
void ClearToEol();
void ClearLines(uint8_t x, uint8_t firstRow, uint8_t lastRow);
void GotoXY(int16_t x, int16_t y);
void SetForeground(uint8_t c);
void SetBackground(uint8_t b);
void SetColors(uint8_t c, uint8_t b);
void SetLocalForeground(uint16_t c);
void SetLocalBackground(uint16_t c);
void ShowLocalScreenOffNotice();
[[noreturn]] void EndOnCarrierLoss();

// The SGR parameters SetForeground sends to go from foreground f to c on background back, e.g.
// "1;33" or "0;33;44". Pure, for the colour bookkeeping and its tests.
std::string ForegroundParameters(uint8_t c, uint8_t f, uint8_t back);
// The SGR parameters SetColors sends to go from foreground f to c on background b.
std::string ColorsParameters(uint8_t c, uint8_t f, uint8_t b);

}  // namespace korvex
