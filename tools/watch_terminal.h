// The terminal korvex-watch runs in: taken into raw mode while it is attached, so that every key
// (function keys, Ctrl-C, Escape) goes to the door as the terminal sends it, and given back as
// it was found at every end: a detach, the door's end, a signal, the terminal gone.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "tools/watch_terminal_output.h"

namespace watch {

class RawTerminal {
 public:
  ~RawTerminal() { GiveBack(); }
  // Standard input and output must be a terminal of at least the door's 80 x 25. False with the
  // reason otherwise.
  bool Take(std::string& error);
  // Raw mode again after a stop; false, touching nothing, while in the background.
  bool Retake();
  // The terminal as it was found; does nothing when it was given back already.
  void GiveBack();
  // Leaves the door's picture where it is, with the colours reset and the cursor shown below it
  // and `message` on a line of its own, and gives the terminal back, its output too. What waits
  // is written first, for a moment at most; after a signal that ends the watcher it is dropped,
  // and the rest is written only as far as the terminal takes it at once.
  void Leave(TerminalOutput& output, const std::string& message = "");
  bool Held() const { return held_; }

 private:
  termios saved_{};
  bool held_ = false;
};

// Signals become readable bytes on a pipe: SIGTERM, SIGHUP, SIGINT and SIGQUIT end the watcher,
// SIGWINCH asks for the screen again, SIGTSTP and SIGCONT stop and continue it. SIGPIPE is
// ignored.
void CatchSignals();
int SignalPipe();
// The next signal that came, 0 when none.
int NextSignal();
// True once a signal that ends the watcher came.
bool Ending();
// Stops for SIGTSTP as the default action would, with the terminal given back meanwhile.
void StopHere(RawTerminal& terminal, TerminalOutput& output);

}  // namespace watch
