// Signals from outside, turned into orderly actions at the program's next wait point (or the
// next safe place: a file read, say), never acted on inside the handler.
//
// SIGINT, SIGTERM and SIGQUIT end the program through its ending action (the machine's Halt)
// with 128 + the signal number, so every exit procedure runs and every line and terminal is
// given back. SIGHUP first drops the
// carrier of every line in use (a line handler registers for that); when no line takes it, it
// ends the program as the others do. SIGTSTP gives every terminal and descriptor back as it was
// found and stops the program; when it continues, it takes them again and the local screen is
// drawn anew. A SIGCONT after a stop from elsewhere (SIGSTOP) puts the machine's settings back
// in case the shell changed them meanwhile.
#pragma once

namespace pc {

void InstallSignalHandlers();

// How a signal ends the program: `end` with the exit code (it must not return), and `ending`
// true while the program is ending already (a signal's action waits then). The machine start
// registers Halt and Halting; with nothing registered a signal's end is exit(3).
using EndProgram = void (*)(int code);
using ProgramEnding = bool (*)();
void SetSignalEnding(EndProgram end, ProgramEnding ending);

// A line registers here to learn of SIGHUP; if it returns true the signal is taken care of
// (the kit will see the carrier gone), otherwise the program halts.
using HangupHandler = bool (*)();
void SetHangupHandler(HangupHandler handler);

// Runs when the program stops for SIGTSTP (stopping true, before the terminals are given back)
// and when it continues (false, after they are taken again): the console tidies its terminal
// up and later draws it anew.
using SuspendHook = void (*)(bool stopping);
void AddSuspendHook(SuspendHook hook);

// Asks for an orderly end at the next wait point (the keyboard uses it for Ctrl-C).
void RequestBreak(int signalNumber);

// Runs the pending signal actions now; called by WaitPoint and by Halt-safe places.
void HandlePendingSignals();
// True while a signal waits for its action.
bool SignalPending();

// The descriptor a wait point polls so that a signal ends its wait at once, and the reset of
// that wake-up once the wait is over; -1 before the handlers are installed.
int SignalWakeFd();
void ClearSignalWake();

// The signal the program is ending on, or 0 when it is not ending on one.
int EndingSignal();

}  // namespace pc
