#include "door/disc_screen.h"
#include "kit/korvex.h"
#include "pc/machine/dos.h"
#include "tools/board_name.h"
#include "tools/tools.h"

void ViewDiscMain() {
  const std::string bbsName = ReadBoardName();
  ShowDiscScreen(kConsoleWriter, bbsName, ScreenVariant::kViewer);
  // Enter ends the wait; the cursor goes back where the footer parked it, so the screen is left
  // exactly as drawn.
  korvex::console::ReadLine();
  korvex::console::GotoXY(33, 22);
  pc::Halt(0);
}
