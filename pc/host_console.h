// The sysop's terminal: which terminal is the local console, putting it into raw mode and giving
// it back, drawing video memory on it at wait points, and reading its keys into the keyboard
// buffer. Also the screen snapshot (KORVEX_SCREEN_DUMP).
//
// Console selection: the terminal on standard input and output when both are terminals;
// KORVEX_CONSOLE=none for no terminal at all (video memory only); KORVEX_CONSOLE=/dev/pts/N for
// another terminal. When standard input is not a terminal, keys are read from it, and once they
// run out no keyboard is attached.
//
// Standard input and the caller's line are told apart by what they are: when standard input or
// output is the same file as a wired line (the same pty, the same socket), it is held back: it
// is neither drawn on nor read as keys, and it goes to the line when its port is opened. Only a
// run that opens no port (a local call) takes it as the console, through UseConsoleForLocalRun.
//
// The terminal is put into raw mode (Ctrl-C then arrives as a key and asks for a break) and is
// given back in its own mode at every end of the program, and while the program is stopped. A
// console terminal that hangs up ends the program as SIGHUP does. Writes to it never wait: when
// it stops reading, what does not fit is dropped, and the screen is drawn whole once it takes
// output again.
#pragma once

#include <string>

#include "pc/video.h"

namespace pc {

class LineEndpoint;

// Called once at program start, before anything is drawn: builds the machine, selects the
// console, installs the signal handlers and the shutdown steps.
void StartMachine(int argc, char** argv);

// True when video memory is drawn on a terminal.
bool ConsoleIsTerminal();

// Draws what changed in video memory on the terminal now (wait points call this).
void RefreshConsole();

// A line takes its files over (its port was opened): the keyboard and the console let go of any
// of them that is the same file.
void HandOverToLine(const LineEndpoint& line);
// Standard input is taken over by a line: stop reading keys from it.
void ReleaseStandardInput();
// True when standard input is read as the keyboard.
bool StandardInputIsKeyboard();

// The run opens no port: a terminal or standard input held back for a wired line is the
// console and the keyboard after all.
void UseConsoleForLocalRun();

// True when standard error may carry the machine's own messages: it is not the same file as a
// wired line, and not the terminal the local screen is drawn on.
bool StandardErrorIsSafe();

// The screen snapshot in the exact text form of KORVEX_SCREEN_DUMP: 25 lines of 80 characters
// (UTF-8), 25 lines of 80 two-digit upper-case hex attributes, then "cursor X Y" (1-based).
std::string ScreenSnapshot(const Frame& frame);
// Writes it to the file KORVEX_SCREEN_DUMP names, if any.
void WriteScreenSnapshot();

// Sounds the speaker (BEL on the terminal, if there is one).
void Beep();

}  // namespace pc
