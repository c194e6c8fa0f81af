// The sysop's terminal that the local console is drawn on: taken over in raw mode (Ctrl-C then
// arrives as a key and asks for a break), drawn on at wait points with only what changed in video
// memory, and given back in its own mode at every end of the program and while the program is
// stopped. A console terminal that hangs up ends the program as SIGHUP does. Writes to it never
// wait: when it stops reading, what does not fit is dropped, and the screen is drawn whole once
// it takes output again.
#pragma once

#include "pc/codec/frame.h"
#include "pc/host/host_files.h"
#include "pc/host/idle.h"

namespace pc {

// Takes the terminal on `in` and `out` over: raw keys, no echo, no signals from the keyboard, no
// output processing, writes that never wait. `opened`: opened by name (KORVEX_CONSOLE), so ours
// to close when it is given back. The terminal shows `screen` (video memory), drawn at wait
// points; it must outlive the use.
void UseTerminal(int in, int out, bool opened, const Frame& screen);
// Its keys are read by a key source of their own (pc/host/key_source.h). Gives it back as it was
// found; with leaveScreen the drawn screen stays on it with the cursor
// below it.
void RestoreTerminal(bool leaveScreen);

// True while a terminal is in use; its key descriptor and the files behind it.
bool TerminalInUse();
int TerminalInput();
FileId TerminalInputFile();
FileId TerminalOutputFile();
// True once the terminal in use has hung up.
bool TerminalHungUp();
// The terminal in use hung up (its keys ended): nothing can be drawn or typed any more. The
// kernel sends SIGHUP for a controlling terminal; a console opened by name gets the same
// treatment.
void TerminalHangsUp();

// True when video memory is drawn on a terminal.
bool ConsoleIsTerminal();

// Draws what changed in video memory on the terminal now (wait points call this).
void RefreshConsole();

// Sounds the speaker (BEL on the terminal, if there is one).
void Beep();

// What the machine start wires up: the tidy-up around a stop (stopping true before the terminal
// is given back, false after it is taken again), the end that bypasses Halt (exit from a
// library, say), and the wait points' watch for a stalled terminal that reads again.
void SuspendConsole(bool stopping);
void RestoreTerminalAtExit();
PollSource& TerminalOutputWatch();

}  // namespace pc
