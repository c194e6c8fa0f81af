#include "tools/watch_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "pc/codec/frame.h"
#include "pc/host/signal_pipe.h"

namespace watch {

namespace {

// How long the last picture and message may take to reach a slow terminal at a calm end.
constexpr int kLastWordsMs = 2000;

pc::SignalPipe signals;
volatile sig_atomic_t ending = 0;

void OnSignal(int sig) {
  if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT) ending = 1;
  signals.Note(sig);
}

// tcsetattr from a background process group would stop us with SIGTTOU; giving the terminal
// back must never stop.
int SetMode(const termios& mode) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  int r;
  do {
    r = tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  } while (r != 0 && errno == EINTR);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return r;
}

}  // namespace

bool RawTerminal::Take(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "watching needs a terminal on standard input and output";
    return false;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 &&
      (size.ws_col < pc::kScreenColumns || size.ws_row < pc::kScreenRows)) {
    error = "the door's screen is 80x25 and this terminal is " + std::to_string(size.ws_col) + "x" +
            std::to_string(size.ws_row);
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
    error = "cannot read the terminal's settings";
    return false;
  }
  if (!Retake()) {
    error = "cannot set the terminal to raw mode";
    return false;
  }
  return true;
}

bool RawTerminal::Retake() {
  // Sent on in the background (bg), the terminal is the shell's: it is taken again once the
  // watcher is brought back into the foreground, which continues it once more.
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  held_ = SetMode(raw) == 0;
  return held_;
}

void RawTerminal::GiveBack() {
  if (!held_) return;
  held_ = false;
  SetMode(saved_);
}

void RawTerminal::Leave(TerminalOutput& output, const std::string& message) {
  // Below the door's bottom row: the terminal scrolls the picture up one row to make room.
  std::string last = "\x1b[0m\x1b[?25h\x1b[" + std::to_string(pc::kScreenRows) + ";1H\r\n";
  if (!message.empty()) last += message + "\r\n";
  if (Ending()) {
    // A terminal that stopped reading must not hold the watcher's end.
    output.Close();
    if (output.Open()) {
      output.Add(last);
      output.Write();
    }
  } else {
    output.Add(last);
    output.Flush(kLastWordsMs, Ending);
  }
  output.Close();
  GiveBack();
}

void CatchSignals() {
  if (!signals.Open()) return;
  // No SA_RESTART: a wait must give way to SIGTERM.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT})
    pc::CatchSignal(sig, OnSignal);
  signal(SIGPIPE, SIG_IGN);
}

int SignalPipe() {
  return signals.ReadFd();
}

int NextSignal() {
  return signals.Next();
}

bool Ending() {
  return ending != 0;
}

void StopHere(RawTerminal& terminal, TerminalOutput& output) {
  const bool held = terminal.Held();
  terminal.Leave(output);
  pc::StopForTstp(OnSignal);
  // In the background the screen is drawn all the same, as any job's output is; the terminal is
  // taken again at the SIGCONT of fg.
  if (held) {
    terminal.Retake();
    output.Open();
  }
}

}  // namespace watch
