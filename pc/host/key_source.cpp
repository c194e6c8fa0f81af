/*
 * Reads a polled descriptor and hands its bytes to a KeyFeed. Attach registers the source for
 * polling; OnPoll picks the terminal or the stream reader, and either calls Ended at end of file
 * or on a lasting error. Ended detaches the source, which then reads nothing until it is attached
 * again.
 */
#include "pc/host/key_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "pc/host/keyboard.h"

namespace pc {

void KeySource::Attach(int fd, bool terminal, HangUpProcedure hungUp) {
  fd_ = fd;
  terminal_ = terminal;
  hungUp_ = hungUp;
  open_ = true;
  // Raw mode keeps the terminal from turning Ctrl-C into SIGINT; it means the same here.
  keys_.SetCtrlCBreaks(terminal);
  AddPollSource(this);
}

void KeySource::Detach() {
  if (!open_) return;
  open_ = false;
  RemovePollSource(this);
}

short KeySource::PollEvents() const {
  if (!open_) return 0;
  // Waiting keys stop a stream from being polled, but half a sequence keeps it going: the bytes
  // that finish it belong to a key already begun.
  if (!terminal_ && KeyInBuffer() && !keys_.Pending()) return 0;
  return POLLIN;
}

int KeySource::TimerMs() const {
  return open_ ? keys_.TimerMs() : -1;
}

void KeySource::Ended() {
  // Settled first, so that a lone ESC at the very end still becomes a key. Detach comes before the
  // update, which works from Open().
  keys_.Settle();
  Detach();
  UpdateKeyboardAttached();
  if (terminal_ && hungUp_ != nullptr) hungUp_();
}

void KeySource::ReadTerminal() {
  uint8_t buf[256];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) {
    keys_.Feed(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    Ended();
  }
}

void KeySource::ReadStream() {
  // At most one key per wait point, and a bound on what one call reads of a runaway sequence.
  for (int i = 0; i < 64; ++i) {
    uint8_t b;
    const ssize_t n = read(fd_, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) Ended();
      return;
    }
    keys_.Feed(&b, 1);
    if (KeyInBuffer() && !keys_.Pending()) return;
    pollfd p{fd_, POLLIN, 0};
    // POLLHUP goes round again too, so that read can meet the end of the stream.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return;
  }
}

void KeySource::OnPoll(short revents) {
  if (!open_) return;
  if (revents & POLLNVAL) {
    Ended();
    return;
  }
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    if (terminal_)
      ReadTerminal();
    else
      ReadStream();
  }
  // Skipped when a reader has just ended the source, as Ended settled it already.
  if (open_) keys_.SettleIfDue();
}

KeySource& TerminalKeys() {
  static KeySource source;
  return source;
}

KeySource& StandardInputKeys() {
  static KeySource source;
  return source;
}

void UpdateKeyboardAttached() {
  SetKeyboardAttached(TerminalKeys().Open() || StandardInputKeys().Open());
}

}  // namespace pc
