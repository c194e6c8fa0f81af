// Placeholder until the host terminal code lands: video memory only, no keys.
#include "pc/dos.h"
#include "pc/host_console.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

#include <cstdlib>

namespace pc {

void StartMachine(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  const char* m = std::getenv("KORVEX_MACHINE");
  Machine() = MachineByName(m ? m : "");
  InstallBiosServices();
  InstallSignalHandlers();
  AddShutdownHook(WriteScreenSnapshot);
}
bool ConsoleIsTerminal() { return false; }
void RefreshConsole() {}
void ReleaseStandardInput() {}
bool StandardInputIsKeyboard() { return false; }
void Beep() {}

}  // namespace pc
