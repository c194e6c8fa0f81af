/*
 * Turns bytes from a polled descriptor into keyboard codes: OnPoll reads, the decoder assembles
 * keys, and Take pushes them into the buffer. A terminal is read in blocks, a stream byte by byte
 * until a key is ready. An unfinished escape sequence is settled by a timer that restarts with
 * each Feed. End of input or a read error closes the source and updates whether a keyboard is
 * attached.
 */
#include "pc/key_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/signals.h"
#include "pc/trace.h"

namespace pc {

void KeySource::Attach(int fd, bool terminal, HangUpProcedure hungUp) {
  fd_ = fd;
  terminal_ = terminal;
  hungUp_ = hungUp;
  open_ = true;
  AddPollSource(this);
}

void KeySource::Detach() {
  if (!open_) return;
  open_ = false;
  RemovePollSource(this);
}

short KeySource::PollEvents() const {
  if (!open_) return 0;
  // A stream asks for no more input while a key waits, unless a half-read sequence still needs its
  // remaining bytes.
  if (!terminal_ && KeyInBuffer() && !decoder_.Pending()) return 0;
  return POLLIN;
}

int KeySource::TimerMs() const {
  if (!open_ || !decoder_.Pending()) return -1;
  const uint64_t waited = MonotonicMs() - lastByteMs_;
  return waited >= kEscapeTimeoutMs ? 0 : static_cast<int>(kEscapeTimeoutMs - waited);
}

void KeySource::Take(const std::vector<KeyCode>& keys) {
  if (traceOn.keys) {
    for (const std::string& bytes : decoder_.TakeDropped()) {
      std::string text = "keys local dropped";
      for (char c : bytes)
        text += " " + Hex(static_cast<uint8_t>(c));
      Trace(text);
    }
  }
  for (const KeyCode& k : keys) {
    if (traceOn.keys) TraceKey("local", k.code, k.extended);
    // Tested first, so an extended key with code 3 is not mistaken for Ctrl-C.
    if (k.extended) {
      PushExtendedKey(k.code);
    } else if (terminal_ && k.code == 0x03) {
      // Raw mode keeps the terminal from turning Ctrl-C into SIGINT; it means the same here.
      RequestBreak(SIGINT);
    } else {
      PushKey(k.code);
    }
  }
}

void KeySource::Feed(const uint8_t* bytes, size_t n) {
  std::vector<KeyCode> keys;
  for (size_t i = 0; i < n; ++i)
    decoder_.Feed(bytes[i], keys);
  lastByteMs_ = MonotonicMs();
  Take(keys);
}

void KeySource::Ended() {
  std::vector<KeyCode> keys;
  // Nothing more can complete a pending sequence, so it is settled now.
  decoder_.Timeout(keys);
  Take(keys);
  Detach();
  UpdateKeyboardAttached();
  // Called last, when the source is already detached.
  if (terminal_ && hungUp_ != nullptr) hungUp_();
}

void KeySource::ReadTerminal() {
  uint8_t buf[256];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) {
    Feed(buf, static_cast<size_t>(n));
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
    Feed(&b, 1);
    if (KeyInBuffer() && !decoder_.Pending()) return;
    // The descriptor may be blocking, so look before reading again; POLLHUP counts because the
    // next read then finds the end.
    pollfd p{fd_, POLLIN, 0};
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
  // The read above may have closed the source.
  if (open_ && decoder_.Pending() && MonotonicMs() - lastByteMs_ >= kEscapeTimeoutMs) {
    std::vector<KeyCode> keys;
    decoder_.Timeout(keys);
    Take(keys);
  }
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
  // Ended detaches first, so a finished source no longer counts here.
  SetKeyboardAttached(TerminalKeys().Open() || StandardInputKeys().Open());
}

}  // namespace pc
