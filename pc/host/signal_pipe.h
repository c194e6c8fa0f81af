// Signals turned into bytes on a pipe (the self-pipe), so that a program waiting in poll wakes
// at once and later reads which signal came; a handler does nothing else. The door's signal
// actions (pc/host/signals.h) and korvex-watch both wait on one.
#pragma once

namespace pc {

class SignalPipe {
 public:
  // Makes the pipe, both ends close-on-exec and non-blocking, unless it is there already; false
  // when it cannot be made.
  bool Open();
  // For a signal handler: writes the signal's number as one byte, errno left as it was. When the
  // pipe is full the byte is dropped (the poll is woken already); before Open it does nothing.
  void Note(int sig) const;
  // The end a wait polls for reading; -1 before Open.
  int ReadFd() const { return fds_[0]; }
  // The next signal noted, 0 when none waits.
  int Next() const;
  // Empties the pipe.
  void Drain() const;

 private:
  int fds_[2] = {-1, -1};
};

// Sends `sig` to `handler`, nothing blocked meanwhile and no SA_RESTART: a blocking call gives
// way to the signal.
void CatchSignal(int sig, void (*handler)(int));

// Stops the program for SIGTSTP as the signal's default action would and, once it continues,
// sends SIGTSTP to `handler` again.
void StopForTstp(void (*handler)(int));

}  // namespace pc
