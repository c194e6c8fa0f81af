// The disc status screen: a framed panel with the product banner, the board's name and the title
// of the disc that is online, then the return prompt and the product bar.
//
// The layout depends on the exact lengths of the strings: several are longer than what is left
// of their row and carry on at the start of the next one, and the footer's fill ends with a wrap
// that scrolls a 24-row window. Any writer that wraps at column 80 gives the same screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/disc_file.h"

// The five drawing operations the screen needs; the door binds them to the kit's output, the
// viewer to the local console.
struct ScreenWriter {
  void (*SetForeground)(int colour);
  void (*SetBackground)(int colour);
  void (*WriteText)(std::string_view text);
  void (*WriteChar)(uint8_t ch);
  void (*GotoXY)(int x, int y);
};

// Rows 1 to 13; leaves the cursor at column 1 of row 14.
void DrawDiscScreen(const ScreenWriter& w, std::string_view bbsName, DiscFile& file);

// Writes the title: yellow, the file's first line byte by byte.
void ShowDiscTitle(const ScreenWriter& w, DiscFile& file);

enum class FooterVariant { kDoor, kViewer };

// Fills the rest of the screen, writes the prompt and the bar, and parks the cursor.
void DrawReturnFooter(const ScreenWriter& w, std::string_view bbsName, FooterVariant variant);

// The viewer's binding: the local console.
extern const ScreenWriter kConsoleWriter;
