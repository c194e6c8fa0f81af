// The sysop's terminal: which terminal is the local console, putting it into raw mode and giving
// it back, drawing video memory on it at wait points, and reading its keys into the keyboard
// buffer. Also the screen snapshot (KORVEX_SCREEN_DUMP).
//
// Console selection: the terminal on standard input and output when both are terminals and
// neither is the caller's line; KORVEX_CONSOLE=none for no terminal at all (video memory only);
// KORVEX_CONSOLE=/dev/pts/N for another terminal. When standard input is not a terminal and not
// the caller's line, keys are read from it, and once they run out no keyboard is attached.
//
// The terminal is put into raw mode (Ctrl-C then arrives as a key and asks for a break) and is
// given back in its own mode at every end of the program. A console terminal that hangs up ends
// the program as SIGHUP does.
#pragma once

#include <string>

#include "pc/video.h"

namespace pc {

// Called once at program start, before anything is drawn: selects the console, installs the
// signal handlers and the shutdown steps.
void StartMachine(int argc, char** argv);

// True when video memory is drawn on a terminal.
bool ConsoleIsTerminal();

// Draws what changed in video memory on the terminal now (wait points call this).
void RefreshConsole();

// Standard input is taken over by a line (a port wired to stdio was opened): stop reading keys
// from it.
void ReleaseStandardInput();
// True when standard input is read as the keyboard.
bool StandardInputIsKeyboard();

// The screen snapshot in the exact text form of KORVEX_SCREEN_DUMP: 25 lines of 80 characters
// (UTF-8), 25 lines of 80 two-digit upper-case hex attributes, then "cursor X Y" (1-based).
std::string ScreenSnapshot(const Frame& frame);
// Writes it to the file KORVEX_SCREEN_DUMP names, if any.
void WriteScreenSnapshot();

// Sounds the speaker (BEL on the terminal, if there is one).
void Beep();

}  // namespace pc
