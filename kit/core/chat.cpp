#include "kit/core/chat.h"

#include <string>

#include "kit/console/console.h"
#include "kit/core/input.h"
#include "kit/core/output.h"
#include "kit/state/door_state.h"

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr const char* kPrompt = "\xAF";  // »
constexpr uint8_t kCallerColour = 14;
constexpr uint8_t kSysopColour = 11;

}  // namespace

void ChatNewLine(bool wrapped) {
  if (console::WhereY() == 24) {
    ClearLines(1, 19, 21);
    GotoXY(1, 19);
    WriteText(kPrompt);
  } else if (wrapped) {
    WriteLine();
  }
  if (console::WhereY() == 22) {
    ClearLines(1, 22, 24);
    GotoXY(1, 22);
  }
}

void SysopChat() {
  GotoXY(1, 19);
  SetColors(0, 6);
  WriteText(" The SYSOP wants to chat with you.       [ESC] to exit.");
  ClearToEol();
  SetColors(7, 0);
  ClearLines(1, 20, 24);
  GotoXY(1, 20);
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
    WriteText(std::string_view(&c, 1));

    if (k == kBackspace) {
      WriteText(" \b");
      pendingWord.PopBack();
    } else if (k == kEnter) {
      if (console::WhereY() == 24) {
        ChatNewLine(false);
      } else {
        WriteText("\n");
        if (console::WhereY() == 22) ChatNewLine(false);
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

    if (console::WhereX() > 75) {
      if (spaceColumn == 0) {
        ChatNewLine(true);
      } else {
        // Erase back to the last space and carry the word over. Counted up front: with the local
        // screen off the local cursor does not move back, and the loop must still end.
        for (int n = console::WhereX() - spaceColumn; n > 0; --n) WriteText("\b \b");
        ChatNewLine(true);
        WriteText(pendingWord);
      }
    }
  } while (k != kEscape);

  SetColors(7, 0);
  ClearLines(1, 19, 24);
}
