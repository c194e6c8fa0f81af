#include "kit/console/console.h"

#include <algorithm>

#include "pc/host/console_terminal.h"
#include "pc/host/idle.h"
#include "pc/host/keyboard.h"
#include "pc/machine/dos.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/machine_start.h"
#include "pc/machine/standard_output.h"
#include "pc/machine/video.h"

namespace korvex {

namespace console {

namespace {

struct State {
  int left = 1, top = 1, right = pc::kScreenColumns, bottom = pc::kScreenRows;
  uint8_t attr = 0x07;
};

State& S() {
  static State s;
  return s;
}

pc::Frame& F() {
  return pc::Video().frame;
}

// A row of the window at a time: a title of a megabyte of line feeds scrolls once per byte.
void ScrollUp() {
  const State& s = S();
  pc::Frame& f = F();
  const int first = s.left - 1;
  const int width = s.right - first;
  for (int r = s.top - 1; r < s.bottom - 1; ++r)
    std::copy_n(&f.cells[r + 1][first], width, &f.cells[r][first]);
  std::fill_n(&f.cells[s.bottom - 1][first], width, pc::Cell{' ', s.attr});
}

void NewRow() {
  pc::Frame& f = F();
  if (f.cursorRow + 1 >= S().bottom) {
    ScrollUp();
  } else {
    ++f.cursorRow;
  }
}

// The byte's glyph at the cursor, whatever the byte; the cursor moves on as after any letter.
void Draw(uint8_t c) {
  const State& s = S();
  pc::Frame& f = F();
  f.cells[f.cursorRow][f.cursorColumn] = pc::Cell{c, s.attr};
  if (f.cursorColumn + 1 >= s.right) {
    f.cursorColumn = static_cast<uint8_t>(s.left - 1);
    NewRow();
  } else {
    ++f.cursorColumn;
  }
}

void Put(uint8_t c) {
  const State& s = S();
  pc::Frame& f = F();
  switch (c) {
    case 0x07:
      pc::Beep();
      return;
    case 0x08:
      if (f.cursorColumn + 1 > s.left) --f.cursorColumn;
      return;
    case 0x0A:
      NewRow();
      return;
    case 0x0D:
      f.cursorColumn = static_cast<uint8_t>(s.left - 1);
      return;
    default:
      Draw(c);
  }
}

void StandardOutputWriter(std::string_view text) {
  Write(text);
}

}  // namespace

void StartProgram(int argc, char** argv) {
  pc::StartMachine(argc, argv);
  ResetConsole();
  pc::SetStandardOutput(StandardOutputWriter);
}

void ResetConsole() {
  S() = State{};
  F().cursorColumn = 0;
  F().cursorRow = 0;
}

void Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > pc::kScreenColumns || y2 > pc::kScreenRows || x1 > x2 || y1 > y2)
    return;
  State& s = S();
  s.left = x1;
  s.top = y1;
  s.right = x2;
  s.bottom = y2;
  F().cursorColumn = static_cast<uint8_t>(x1 - 1);
  F().cursorRow = static_cast<uint8_t>(y1 - 1);
}

int WindowLeft() {
  return S().left;
}
int WindowTop() {
  return S().top;
}
int WindowRight() {
  return S().right;
}
int WindowBottom() {
  return S().bottom;
}

int WhereX() {
  return F().cursorColumn + 2 - S().left;
}
int WhereY() {
  return F().cursorRow + 2 - S().top;
}

void GotoXY(int x, int y) {
  const State& s = S();
  if (x < 1 || y < 1 || x > s.right - s.left + 1 || y > s.bottom - s.top + 1) return;
  F().cursorColumn = static_cast<uint8_t>(s.left + x - 2);
  F().cursorRow = static_cast<uint8_t>(s.top + y - 2);
}

void TextColor(int c) {
  State& s = S();
  // Every colour number above 15 blinks, not only 16-31: a status colour of 32 or more from the
  // configuration file is kept as a byte and blinks as the colours 16-31 do.
  const int colour = c & 0xFF;
  s.attr = static_cast<uint8_t>((s.attr & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
}

void TextBackground(int b) {
  State& s = S();
  s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((b & 0x07) << 4));
}

uint8_t TextAttr() {
  return S().attr;
}
void SetTextAttr(uint8_t attr) {
  S().attr = attr;
}

void Write(std::string_view text) {
  for (unsigned char c : text)
    Put(c);
}

void WriteChar(uint8_t ch) {
  Put(ch);
}

void WriteGlyph(uint8_t ch) {
  Draw(ch);
}

void WriteInRow(std::string_view text) {
  const State& s = S();
  pc::Frame& f = F();
  bool full = false;  // the last column has been written
  for (unsigned char c : text) {
    switch (c) {
      case 0x07:
        Put(c);
        break;
      case 0x08:
      case 0x0D:
        Put(c);
        full = false;
        break;
      case 0x0A:
        break;
      default:
        if (full) break;
        f.cells[f.cursorRow][f.cursorColumn] = pc::Cell{c, s.attr};
        if (f.cursorColumn + 1 >= s.right)
          full = true;
        else
          ++f.cursorColumn;
    }
  }
}

void WriteLine(std::string_view text) {
  Write(text);
  Put('\r');
  Put('\n');
}

void ClrScr() {
  const State& s = S();
  pc::Frame& f = F();
  for (int r = s.top - 1; r < s.bottom; ++r)
    for (int x = s.left - 1; x < s.right; ++x)
      f.cells[r][x] = pc::Cell{' ', s.attr};
  f.cursorColumn = static_cast<uint8_t>(s.left - 1);
  f.cursorRow = static_cast<uint8_t>(s.top - 1);
}

void ClrEol() {
  const State& s = S();
  pc::Frame& f = F();
  for (int x = f.cursorColumn; x < s.right; ++x)
    f.cells[f.cursorRow][x] = pc::Cell{' ', s.attr};
}

uint16_t LastMode() {
  pc::Registers r;
  r.set_ah(0x0F);
  pc::Intr(0x10, r);
  return r.al();
}

void TextMode(uint16_t mode) {
  pc::Registers r;
  r.set_ah(0x00);
  r.set_al(static_cast<uint8_t>(mode));
  pc::Intr(0x10, r);
  S() = State{};
  ClrScr();
}

bool KeyPressed() {
  return pc::KeyInBuffer();
}

namespace {

void (*noKeyboard)() = nullptr;

// Waits for a key; false when no keyboard is attached any more and none is left.
bool WaitForKey() {
  while (!pc::KeyInBuffer()) {
    if (!pc::KeyboardAttached()) {
      if (noKeyboard != nullptr) noKeyboard();
      return false;
    }
    pc::WaitPoint(-1);
  }
  return true;
}

}  // namespace

void SetNoKeyboardHandler(void (*handler)()) {
  noKeyboard = handler;
}

uint8_t ReadKey() {
  if (!WaitForKey()) return 0x0D;
  pc::NoteActivity();
  return pc::TakeKey();
}

std::string ReadLine() {
  std::string line;
  // A keyboard that ran out ends the line as Enter would.
  if (!ReadLineUnlessEnded(line)) WriteLine();
  return line;
}

bool ReadLineUnlessEnded(std::string& line) {
  line.clear();
  bool typed = false;
  for (;;) {
    if (!WaitForKey() && !typed) return false;
    const uint8_t k = ReadKey();
    typed = true;
    if (k == 0) {
      ReadKey();  // the scan code of an extended key; no editing keys beyond Backspace
      continue;
    }
    if (k == 0x0D) break;
    if (k == 0x08) {
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
      continue;
    }
    if (k < 0x20) continue;
    if (static_cast<int>(line.size()) >= kMaxLineInput) continue;
    line += static_cast<char>(k);
    Put(k);
  }
  WriteLine();
  return true;
}

namespace {

std::function<void(uint32_t)>& DelayHook() {
  static std::function<void(uint32_t)> hook;
  return hook;
}

}  // namespace

void Delay(uint32_t ms) {
  if (DelayHook()) {
    // A delay, even one a test skips, is the program at work and not waiting for input: the
    // time-slice releases around it must not sleep as if it were idle.
    pc::NoteActivity();
    DelayHook()(ms);
    return;
  }
  pc::Delay(ms);
}

bool DelayUntil(uint32_t ms, bool (*ready)()) {
  if (DelayHook()) {
    pc::NoteActivity();
    if (ready()) return true;
    DelayHook()(ms);
    return ready();
  }
  return pc::DelayUntil(ms, ready);
}

void SetDelayHookForTest(std::function<void(uint32_t ms)> hook) {
  DelayHook() = std::move(hook);
}

}  // namespace console

}  // namespace korvex
