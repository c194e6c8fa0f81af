#include "door/disc_screen.h"
#include "kit/console/console.h"

namespace {

void ConsoleForeground(int c) {
  console::TextColor(c);
}
void ConsoleBackground(int c) {
  console::TextBackground(c);
}
void ConsoleText(std::string_view s) {
  console::Write(s);
}
void ConsoleChar(uint8_t ch) {
  console::WriteChar(ch);
}
void ConsoleGoto(int x, int y) {
  console::GotoXY(x, y);
}
void ConsoleClear() {
  console::ClrScr();
}

}  // namespace

const ScreenWriter kConsoleWriter = {ConsoleForeground, ConsoleBackground, ConsoleText,
                                     ConsoleChar,       ConsoleGoto,       ConsoleClear};
