// Which terminal is the local console, and where the keys come from.
//
// The terminal on standard input and output when both are terminals; KORVEX_CONSOLE=none for no
// terminal at all (video memory only); KORVEX_CONSOLE=/dev/pts/N for another terminal. When
// standard input is not a terminal, keys are read from it, and once they run out no keyboard is
// attached.
//
// Standard input and the caller's line are told apart by what they are: when standard input or
// output is the same file as a wired line (the same pty, the same socket), it is held back: it
// is neither drawn on nor read as keys, and it goes to the line when its port is opened. Only a
// run that opens no port (a local call) takes it as the console, through UseConsoleForLocalRun.
#pragma once

#include <vector>

#include "pc/host/host_files.h"
#include "pc/machine/wiring_word.h"

namespace pc {

// The sysop's KORVEX_CONSOLE.
ConsoleWiring ConsoleWiringOfMachine();

// Chooses the console and the key sources; once, at machine start, after the lines are built.
void SelectConsole();

// The last step of every end of the program: draws the local screen, writes the screen snapshot
// and gives the terminal back.
void ShutDownConsole();

// A line takes its files over (its port was opened): the keyboard and the console let go of any
// of them that is one of `lineFiles`.
void HandOverToLine(const std::vector<FileId>& lineFiles);
// Standard input is taken over by a line: stop reading keys from it.
void ReleaseStandardInput();
// True when standard input is read as the keyboard.
bool StandardInputIsKeyboard();

// The run opens no port: a terminal or standard input held back for a wired line is the
// console and the keyboard after all.
void UseConsoleForLocalRun();

}  // namespace pc
