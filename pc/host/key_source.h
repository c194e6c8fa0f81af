// Keys from one descriptor into the keyboard buffer: the console's terminal, or standard input
// when it is a pipe or a file. A terminal is read in whole reads; anything else a byte at a time
// and only while the keyboard buffer is empty, so that no more is taken from it than the program
// has asked for (standard input may be handed to a line later, and a buffer that overflows drops
// keys). Ctrl-C from a terminal asks for a break, as the terminal's own SIGINT would.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/host/idle.h"
#include "pc/host/key_feed.h"

namespace pc {

class KeySource : public PollSource {
 public:
  // `hungUp` runs when a terminal's source ends: the terminal hung up.
  using HangUpProcedure = void (*)();
  void Attach(int fd, bool terminal, HangUpProcedure hungUp = nullptr);
  void Detach();
  bool Open() const { return open_; }
  int Fd() const { return fd_; }

  int PollFd() const override { return open_ ? fd_ : -1; }
  short PollEvents() const override;
  int TimerMs() const override;
  void OnPoll(short revents) override;

 private:
  void ReadTerminal();
  void ReadStream();
  void Ended();

  int fd_ = -1;
  bool terminal_ = false;
  bool open_ = false;
  HangUpProcedure hungUp_ = nullptr;
  KeyFeed keys_{"local", false};
};

// The console's two sources: the terminal's keys, and standard input read as keys.
KeySource& TerminalKeys();
KeySource& StandardInputKeys();
// The keyboard is attached while either source is open.
void UpdateKeyboardAttached();

}  // namespace pc
