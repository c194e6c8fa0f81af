// The start of every program on the machine.
#pragma once

namespace pc {

// Called once at program start, before anything is drawn or opened: notes the descriptors the
// program was started with (pc/host/inherited_fds.h), takes the program's arguments and
// KORVEX_MACHINE, puts the BIOS and DOS services in the vector table, installs the signal
// handlers, builds the board with its lines, selects the console, and sets up what every end
// and every stop of the program gives back.
void StartMachine(int argc, char** argv);

}  // namespace pc
