#include "kit/core/chat.h"

#include <string>

#include "kit/console/console.h"
#include "kit/core/input.h"
#include "kit/core/output.h"
#include "kit/state/door_state.h"

namespace korvex {

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr const char* kPrompt = "\xAF";  // »
constexpr uint8_t kCallerColour = 14;
constexpr uint8_t kSysopColour = 11;

// The chat keeps to the bottom of the 24-row window, below the door's own screen: the header on
// row 19, then the typing area. A line end on the last row starts again at the top of the area,
// on row 19 with the header's place taken; the top half (rows 19-21) and the bottom half (22-24)
// are cleared as the typing comes to them, so the other side's last lines stay readable.
constexpr uint8_t kHeaderRow = 19;
constexpr uint8_t kFirstTypingRow = 20;
constexpr uint8_t kLowerHalfRow = 22;
constexpr uint8_t kLastRow = 24;
// Word wrap starts a new line once the cursor passes column 75: short of column 80, where the
// terminals would wrap on their own and the two screens would part.
constexpr int kWrapColumn = 75;

}  // namespace

void ChatNewLine(bool wrapped) {
  if (console::WhereY() == kLastRow) {
    ClearLines(1, kHeaderRow, kLowerHalfRow - 1);
    GotoXY(1, kHeaderRow);
    WriteText(kPrompt);
  } else if (wrapped) {
    WriteLine();
  }
  if (console::WhereY() == kLowerHalfRow) {
    ClearLines(1, kLowerHalfRow, kLastRow);
    GotoXY(1, kLowerHalfRow);
  }
}

void SysopChat() {
  GotoXY(1, kHeaderRow);
  SetColors(0, 6);
  WriteText(" The SYSOP wants to chat with you.       [ESC] to exit.");
  ClearToEol();
  SetColors(7, 0);
  ClearLines(1, kFirstTypingRow, kLastRow);
  GotoXY(1, kFirstTypingRow);
  WriteText(kPrompt);
  SetForeground(kSysopColour);

  bool callerSide = false;
  BoundedText<255> pendingWord;
  int spaceColumn = 0;
  uint8_t k = 0;
  do {
    k = ReadKey();
    if (Door.RemoteKeyed != callerSide) {
      SetForeground(Door.RemoteKeyed ? kCallerColour : kSysopColour);
      callerSide = Door.RemoteKeyed;
    }
    const char c = static_cast<char>(k);
    // Backspace and Enter act on both screens; every other key is text, a control byte too,
    // which the sysop sees as its glyph rather than as a bell or a line feed.
    if (k == kBackspace || k == kEnter)
      WriteText(std::string_view(&c, 1));
    else
      WriteGlyph(k);

    if (k == kBackspace) {
      WriteText(" \b");
      pendingWord.PopBack();
    } else if (k == kEnter) {
      if (console::WhereY() == kLastRow) {
        ChatNewLine(false);
      } else {
        WriteText("\n");
        if (console::WhereY() == kLowerHalfRow) ChatNewLine(false);
        WriteText(kPrompt);
      }
      spaceColumn = 0;
      pendingWord.Clear();
    } else if (k == ' ') {
      spaceColumn = console::WhereX();
      pendingWord.Clear();
    } else {
      pendingWord.Append(c);
    }

    if (console::WhereX() > kWrapColumn) {
      if (spaceColumn == 0) {
        ChatNewLine(true);
      } else {
        // Erase back to the last space and carry the word over. Counted up front: with the local
        // screen off the local cursor does not move back, and the loop must still end.
        for (int n = console::WhereX() - spaceColumn; n > 0; --n)
          WriteText("\b \b");
        ChatNewLine(true);
        WriteText(pendingWord);
      }
    }
  } while (k != kEscape);

  SetColors(7, 0);
  ClearLines(1, kHeaderRow, kLastRow);
}

}  // namespace korvex
