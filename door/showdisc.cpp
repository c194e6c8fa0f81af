// showdisc: tells the caller which CD-ROM the board has online. The kit does everything but the
// one screen: start-up reads the configuration, the command line and the drop file and opens the
// caller's line; the door draws the disc status screen, waits for one key and ends.
#include "door/disc_screen.h"
#include "door/door_writer.h"
#include "kit/console/console.h"
#include "kit/core/input.h"
#include "kit/core/multitasker.h"
#include "kit/core/startup.h"
#include "kit/state/door_state.h"
#include "pc/machine/dos.h"

int main(int argc, char** argv) {
  console::StartProgram(argc, argv);
  Door.Multitasker = ProbeEnvironment();

  StartKit("tavo.cfg");

  ShowDiscScreen(kDoorWriter, Door.BbsName, ScreenVariant::kDoor);
  ReadKey();
  pc::Halt(0);
}
