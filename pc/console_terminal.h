// The sysop's terminal that the local console is drawn on: taken over in raw mode (Ctrl-C then
// arrives as a key and asks for a break), drawn on at wait points with only what changed in video
// memory, and given back in its own mode at every end of the program and while the program is
// stopped. A console terminal that hangs up ends the program as SIGHUP does. Writes to it never
// wait: when it stops reading, what does not fit is dropped, and the screen is drawn whole once
// it takes output again.
#pragma once

#include "pc/host_files.h"
#include "pc/idle.h"

namespace pc {

// Takes the terminal on `in` and `out` over: raw keys, no echo, no signals from the keyboard, no
// output processing, writes that never wait. `opened`: opened by name (KORVEX_CONSOLE), so ours
// to close when it is given back.
void UseTerminal(int in, int out, bool opened);
// Gives it back as it was found; with leaveScreen the drawn screen stays on it with the cursor
// below it.
void RestoreTerminal(bool leaveScreen);

// True while a terminal is in use; its key descriptor and the files behind it.
bool TerminalInUse();
int TerminalInput();
FileId TerminalInputFile();
FileId TerminalOutputFile();
// True once the terminal in use has hung up.
bool TerminalHungUp();

// True when video memory is drawn on a terminal.
bool ConsoleIsTerminal();

// Draws what changed in video memory on the terminal now (wait points call this).
void RefreshConsole();

// Sounds the speaker (BEL on the terminal, if there is one).
void Beep();

// What the machine start wires up: the last step of every end of the program (draw, write the
// screen snapshot, give the terminal back), the tidy-up around a stop (stopping true before the
// terminal is given back, false after it is taken again), the end that bypasses Halt (exit from
// a library, say), and the wait points' watch for a stalled terminal that reads again.
void ShutDownConsole();
void SuspendConsole(bool stopping);
void RestoreTerminalAtExit();
PollSource& TerminalOutputWatch();

}  // namespace pc
