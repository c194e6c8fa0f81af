#include "kit/korvex.h"
#include "pc/machine/console_select.h"
#include "pc/machine/wiring.h"
#include "tools/tools.h"

int main(int argc, char** argv) {
  korvex::console::StartProgram(argc, argv);
  // A tool opens no port: a terminal that is wired as a caller's line (KORVEX_COM1=stdio left
  // in the sysop's shell) is the sysop's own here.
  pc::UnwireAllPorts();
  pc::UseConsoleForLocalRun();
  ViewDiscMain();
}
