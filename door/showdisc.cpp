// showdisc: tells the caller which CD-ROM the board has online. The kit does everything but the
// one screen: start-up reads the configuration, the command line and the drop file and opens the
// caller's line; the door draws the disc status screen, waits for one key and ends.
#include "door/disc_screen.h"
#include "door/door_writer.h"
#include "kit/korvex.h"
#include "pc/machine/dos.h"

int main(int argc, char** argv) {
  korvex::console::StartProgram(argc, argv);
  korvex::Door.Multitasker = korvex::ProbeEnvironment();

  korvex::StartKit("tavo.cfg");

  ShowDiscScreen(kDoorWriter, korvex::Door.BbsName, ScreenVariant::kDoor);
  korvex::ReadKey();
  pc::Halt(0);
}
