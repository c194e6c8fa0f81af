// The local console: a text window on the PC's screen, colours, the cursor, writing with wrap
// and scroll, clearing, the text mode, and the keyboard. Every program draws and reads the local
// side through these operations; they write video memory directly.
//
// Positions are 1-based. The window's columns and rows are screen positions; the cursor position
// (WhereX, WhereY, GotoXY) is relative to the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvex {

namespace console {

// Starts the machine and the console for a program: the screen, the keyboard, the run-time's
// standard output written through the console. The window is the whole screen, colour 7 on 0.
void StartProgram(int argc, char** argv);

// Puts the console back to its start state (window, colours) without touching the machine.
void ResetConsole();

// The window: setting it puts the cursor at its top left. Invalid coordinates are ignored.
void Window(int x1, int y1, int x2, int y2);
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

int WhereX();
int WhereY();
// Moves the cursor within the window; a position outside it leaves the cursor where it is.
void GotoXY(int x, int y);

// Colours: c 0-15; 16-31 is c - 16 blinking, and every higher number (a byte) blinks too, in
// colour c mod 16; b 0-7.
void TextColor(int c);
void TextBackground(int b);
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

// Writes each byte at the cursor in the current colours. CR goes to column 1, LF one row down,
// BS one column left (never left of column 1), BEL sounds the speaker; every other byte is drawn
// as its glyph. Writing in the window's last column moves the cursor to column 1 of the next
// row; a row below the window scrolls the window up one row.
void Write(std::string_view text);
void WriteChar(uint8_t ch);
// Writes one byte as its glyph, a control byte too (BEL a dot, LF its own sign), moving on as
// after any other byte.
void WriteGlyph(uint8_t ch);
// Writes like Write within the cursor's row, which it never leaves: what does not fit before the
// window's right edge is not drawn, a line feed is passed over, and nothing wraps or scrolls. A
// character written in the last column leaves the cursor there.
void WriteInRow(std::string_view text);
// Writes text, then CR LF.
void WriteLine(std::string_view text = {});

// Fills the window with blanks in the current colours and puts the cursor at its top left.
void ClrScr();
// Blanks from the cursor to the window's right edge.
void ClrEol();

// The current video text mode, and switching to one (which resets the window and clears).
uint16_t LastMode();
void TextMode(uint16_t mode);

// True when a key can be read at once.
bool KeyPressed();
// One key code; waits for it. An extended key reads as 0, and its scan code is the next code
// read. When no keyboard is attached any more (standard input ran out) it reads as Enter, so a
// program reading a line from a finished script ends its line instead of waiting for ever;
// a program that would rather end then installs a handler that does not return.
uint8_t ReadKey();
void SetNoKeyboardHandler(void (*handler)());
// Reads a line: typed characters are echoed at the cursor in the current colours, Backspace
// removes the last one, Enter ends the line. At most kMaxLineInput characters can be typed.
constexpr int kMaxLineInput = 126;
std::string ReadLine();
// ReadLine for a program that must tell an empty line from none at all: false when the keyboard
// ran out (standard input ended) before anything was typed and before Enter. Characters typed
// before the end count as a line.
bool ReadLineUnlessEnded(std::string& line);

void Delay(uint32_t ms);
// Waits at most ms milliseconds, asleep, and less when `ready` becomes true; true when it did.
bool DelayUntil(uint32_t ms, bool (*ready)());

// Tests take the wait out of Delay: while a hook is set, Delay hands it the milliseconds instead
// of waiting (and DelayUntil, unless it is ready at once). An empty hook gives the real wait back.
void SetDelayHookForTest(std::function<void(uint32_t ms)> hook);

}  // namespace console

}  // namespace korvex
