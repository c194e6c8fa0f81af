/*
 * Plain functions that pass each drawing step on to the console, gathered into one table so that
 * ShowDiscScreen can draw there through its ScreenWriter parameter.
 */
#include "door/disc_screen.h"
#include "kit/korvex.h"

namespace {

void ConsoleForeground(int c) {
  korvex::console::TextColor(c);
}
void ConsoleBackground(int c) {
  korvex::console::TextBackground(c);
}
void ConsoleText(std::string_view s) {
  korvex::console::Write(s);
}
void ConsoleChar(uint8_t ch) {
  korvex::console::WriteChar(ch);
}
void ConsoleGoto(int x, int y) {
  korvex::console::GotoXY(x, y);
}
void ConsoleClear() {
  korvex::console::ClrScr();
}

}  // namespace

// Filled by position: the two colour setters share a signature, so swapping them would still
// compile and exchange foreground with background.
const ScreenWriter kConsoleWriter = {ConsoleForeground, ConsoleBackground, ConsoleText,
                                     ConsoleChar,       ConsoleGoto,       ConsoleClear};
