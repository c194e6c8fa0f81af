/*
 * Turns the tests' 1-based positions into the zero-based ones of video memory.
 */
#include "tests/support/screen.h"

std::string ScreenRow(int row) {
  return ScreenText(1, row, pc::kScreenColumns);
}

std::string ScreenText(int x, int row, int length) {
  std::string s;
  // Stops at the right edge: ten cells from column 78 give three characters.
  for (int i = 0; i < length && x - 1 + i < pc::kScreenColumns; ++i)
    s += static_cast<char>(pc::VideoCell(x - 1 + i, row - 1).ch);
  return s;
}

uint8_t ScreenAttr(int x, int row) {
  return pc::VideoCell(x - 1, row - 1).attr;
}

int CursorX() {
  return pc::Video().frame.cursorColumn + 1;
}
int CursorY() {
  return pc::Video().frame.cursorRow + 1;
}
