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

// The drawing operations the screen needs; the door binds them to the kit's output, the viewer
// to the local console.
struct ScreenWriter {
  void (*SetForeground)(int colour);
  void (*SetBackground)(int colour);
  void (*WriteText)(std::string_view text);
  void (*WriteChar)(uint8_t ch);
  void (*GotoXY)(int x, int y);
  void (*ClearScreen)();
};

// Which program draws: the door's footer sits in the kit's 24-row window, the viewer's on the
// whole 25-row console.
enum class ScreenVariant { kDoor, kViewer };

// The whole screen as both programs show it: opens tavo.bbs (a run-time error ends the program
// when it cannot), clears, draws the panel and the footer, and leaves the cursor parked on the
// prompt. The door's and the viewer's main flows are this call and their wait for a key.
void ShowDiscScreen(const ScreenWriter& w, std::string_view bbsName, ScreenVariant variant);

// Rows 1 to 13; leaves the cursor at column 1 of row 14.
void DrawDiscScreen(const ScreenWriter& w, std::string_view bbsName, DiscFile& file);

// Writes the title: yellow, the file's first line byte by byte.
void ShowDiscTitle(const ScreenWriter& w, DiscFile& file);

// Fills the rest of the screen, writes the prompt and the bar, and parks the cursor.
void DrawReturnFooter(const ScreenWriter& w, std::string_view bbsName, ScreenVariant variant);

// The viewer's binding: the local console.
extern const ScreenWriter kConsoleWriter;
