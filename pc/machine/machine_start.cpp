#include "pc/machine/machine_start.h"

#include <cstdlib>

#include "pc/host/console_terminal.h"
#include "pc/host/idle.h"
#include "pc/host/inherited_fds.h"
#include "pc/host/signals.h"
#include "pc/host/trace.h"
#include "pc/machine/board.h"
#include "pc/machine/console_select.h"
#include "pc/machine/dos.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/machine.h"

namespace pc {

void StartMachine(int argc, char** argv) {
  // Before anything of ours is opened: what the BBS handed down, and nothing else, may be a line.
  static bool noted = false;
  if (!noted) {
    noted = true;
    NoteInheritedDescriptors();
    FillClosedStandardDescriptors();
  }
  SetProgramArguments(argc, argv);
  const char* m = std::getenv("KORVEX_MACHINE");
  Machine() = MachineByName(m ? m : "");
  InstallBiosServices();
  SetSignalEnding(Halt, Halting);
  InstallSignalHandlers();
  static bool started = false;
  if (started) return;
  started = true;
  StartTrace();
  AddShutdownHook(FlushTrace);
  // The sysop's terminal is given back first at the end, before the lines drain.
  AddShutdownHook(ShutDownConsole);
  // The lines before the console: the console must know which files are the caller's.
  BuildMachine();
  SelectConsole();
  ChooseTraceOutput();
  AddPollSource(&TerminalOutputWatch());
  AddSuspendHook(SuspendConsole);
  std::atexit(RestoreTerminalAtExit);
}

}  // namespace pc
