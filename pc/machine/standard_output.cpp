#include "pc/machine/standard_output.h"

#include "pc/host/console_terminal.h"
#include "pc/host/sysop.h"
#include "pc/machine/video.h"

namespace pc {

namespace {

OutputWriter standardOutput = nullptr;

// The BIOS teletype: writes at the hardware cursor over the whole screen, wrapping at column 80
// and scrolling below row 25.
void TeletypeWrite(std::string_view text) {
  Frame& f = Video().frame;
  for (unsigned char c : text) {
    switch (c) {
      case '\r':
        f.cursorColumn = 0;
        continue;
      case '\n':
        ++f.cursorRow;
        break;
      case 7:
        Beep();
        continue;
      case 8:
        if (f.cursorColumn > 0) --f.cursorColumn;
        continue;
      default:
        f.cells[f.cursorRow][f.cursorColumn].ch = c;
        if (++f.cursorColumn >= kScreenColumns) {
          f.cursorColumn = 0;
          ++f.cursorRow;
        }
    }
    if (f.cursorRow >= kScreenRows) {
      for (int r = 1; r < kScreenRows; ++r)
        for (int x = 0; x < kScreenColumns; ++x)
          f.cells[r - 1][x] = f.cells[r][x];
      for (int x = 0; x < kScreenColumns; ++x)
        f.cells[kScreenRows - 1][x] = Cell{' ', f.cells[kScreenRows - 1][x].attr};
      f.cursorRow = kScreenRows - 1;
    }
  }
}

// The sysop's messages go to the local screen as the run-time's do (pc/host/sysop.h), from the
// program's first message on, machine started or not.
[[maybe_unused]] const bool kSysopScreenNamed = (SetSysopScreen(WriteStandardOutput), true);

}  // namespace

void SetStandardOutput(OutputWriter writer) {
  standardOutput = writer;
}

void WriteStandardOutput(std::string_view text) {
  if (standardOutput != nullptr)
    standardOutput(text);
  else
    TeletypeWrite(text);
}

}  // namespace pc
