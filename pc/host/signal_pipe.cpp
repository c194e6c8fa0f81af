/*
 * Carries signal numbers from a handler to the waiting program through a non-blocking pipe, and
 * sets the signal actions that feed it. Note writes on the handler's side, Next and Drain read on
 * the program's side. Until Open succeeds both ends are -1 and these calls do nothing.
 */
#include "pc/host/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace pc {

bool SignalPipe::Open() {
  if (fds_[0] >= 0) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  fds_[0] = fds[0];
  fds_[1] = fds[1];
  return true;
}

void SignalPipe::Note(int sig) const {
  if (fds_[1] < 0) return;
  // The interrupted code may be about to test errno, which write can change.
  const int saved = errno;
  const auto b = static_cast<unsigned char>(sig);
  (void)!write(fds_[1], &b, 1);
  errno = saved;
}

int SignalPipe::Next() const {
  unsigned char b = 0;
  return fds_[0] >= 0 && read(fds_[0], &b, 1) == 1 ? b : 0;
}

void SignalPipe::Drain() const {
  if (fds_[0] < 0) return;
  char drain[64];
  while (read(fds_[0], drain, sizeof drain) > 0) {
  }
}

void CatchSignal(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(sig, &sa, nullptr);
}

void StopForTstp(void (*handler)(int)) {
  signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // While SIGTSTP is blocked, the raise below would stay pending instead of stopping here.
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued (in an orphaned process group the stop never happened).
  CatchSignal(SIGTSTP, handler);
}

}  // namespace pc
