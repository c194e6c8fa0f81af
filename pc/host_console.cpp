#include "pc/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/key_decoder.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/renderer.h"

namespace pc {

namespace {

// A program that rings the bell in a loop (a caller's bytes in the chat, say) must not turn the
// sysop's terminal into a siren.
constexpr uint64_t kBeepIntervalMs = 250;
// How long a terminal that takes no output may hold the program up before we stop drawing.
constexpr int kWriteStallMs = 2000;

// Writes all of `text`; false when the terminal is gone or will not take it.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kWriteStallMs) > 0 && (p.revents & POLLOUT)) continue;
    }
    return false;
  }
  return true;
}

// Keys from one descriptor: the console's terminal, or standard input when it is a pipe or a
// file. A terminal is read in whole reads; anything else a byte at a time and only while the
// keyboard buffer is empty, so that no more is taken from it than the program has asked for
// (standard input may be handed to a line later, and a buffer that overflows drops keys).
class KeySource : public PollSource {
 public:
  void Attach(int fd, bool terminal) {
    fd_ = fd;
    terminal_ = terminal;
    open_ = true;
    AddPollSource(this);
  }
  void Detach() {
    if (!open_) return;
    open_ = false;
    RemovePollSource(this);
  }
  bool Open() const { return open_; }
  int Fd() const { return fd_; }

  int PollFd() const override { return open_ ? fd_ : -1; }
  short PollEvents() const override {
    if (!open_) return 0;
    if (!terminal_ && KeyInBuffer() && !decoder_.Pending()) return 0;
    return POLLIN;
  }
  int TimerMs() const override {
    if (!open_ || !decoder_.Pending()) return -1;
    const uint64_t waited = MonotonicMs() - lastByteMs_;
    return waited >= kEscapeTimeoutMs ? 0 : static_cast<int>(kEscapeTimeoutMs - waited);
  }
  void OnPoll(short revents) override;

 private:
  void Take(const std::vector<KeyCode>& keys);
  void Feed(const uint8_t* bytes, size_t n);
  void ReadTerminal();
  void ReadStream();
  void Ended();

  int fd_ = -1;
  bool terminal_ = false;
  bool open_ = false;
  KeyDecoder decoder_;
  uint64_t lastByteMs_ = 0;
};

// The terminal video memory is drawn on.
struct Terminal {
  int in = -1;          // keys come from here and raw mode is set here
  int out = -1;         // drawing goes here
  bool opened = false;  // opened from KORVEX_CONSOLE: ours to close
  bool raw = false;
  termios saved{};
  bool drawnOnce = false;
  bool gone = false;  // hung up, or stopped taking output
  Frame drawn;
  bool beeped = false;
  uint64_t lastBeepMs = 0;
};

Terminal term;
KeySource terminalKeys;
KeySource standardInputKeys;

void UpdateKeyboardAttached() {
  SetKeyboardAttached(terminalKeys.Open() || standardInputKeys.Open());
}

void KeySource::Take(const std::vector<KeyCode>& keys) {
  for (const KeyCode& k : keys) {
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
  decoder_.Timeout(keys);
  Take(keys);
  Detach();
  UpdateKeyboardAttached();
  if (terminal_) {
    // The sysop's terminal hung up: nothing can be drawn or typed any more. The kernel sends
    // SIGHUP for a controlling terminal; a console opened by name gets the same treatment.
    term.gone = true;
    RequestBreak(SIGHUP);
  }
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
  if (open_ && decoder_.Pending() && MonotonicMs() - lastByteMs_ >= kEscapeTimeoutMs) {
    std::vector<KeyCode> keys;
    decoder_.Timeout(keys);
    Take(keys);
  }
}

bool StandardInputWiredToLine() {
  for (const char* name : {"KORVEX_COM1", "KORVEX_COM2", "KORVEX_COM3", "KORVEX_COM4"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && strcasecmp(v, "stdio") == 0) return true;
  }
  return false;
}

// Takes the terminal over: raw keys, no echo, no signals from the keyboard, no output
// processing. False when it is no terminal after all.
bool UseTerminal(int in, int out, bool opened) {
  if (tcgetattr(in, &term.saved) != 0) return false;
  termios raw = term.saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(in, TCSADRAIN, &raw) != 0) return false;
  term.in = in;
  term.out = out;
  term.opened = opened;
  term.raw = true;
  terminalKeys.Attach(in, true);
  SetRefreshHook(RefreshConsole);
  return true;
}

void SelectConsole() {
  const char* choice = std::getenv("KORVEX_CONSOLE");
  const std::string_view name = choice != nullptr ? choice : "";
  if (name == "none") {
    // Headless: video memory only.
  } else if (!name.empty()) {
    const std::string path(name);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || !isatty(fd) || !UseTerminal(fd, fd, true)) {
      std::fprintf(stderr, "KORVEX_CONSOLE=%s is not a terminal we can use; no local screen\n",
                   path.c_str());
      if (fd >= 0) close(fd);
    }
  } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && !StandardInputWiredToLine()) {
    UseTerminal(STDIN_FILENO, STDOUT_FILENO, false);
  }
  // Keys typed into a pipe or a file: `echo Title | setdisc`.
  if (!isatty(STDIN_FILENO) && term.in != STDIN_FILENO)
    standardInputKeys.Attach(STDIN_FILENO, false);
  UpdateKeyboardAttached();
}

// Where the shell's prompt should go once we are done: the start of the row below everything
// drawn (and not above the cursor), so that it lands under the last picture and not in it.
std::string MoveBelowScreen(const Frame& f) {
  int row = f.cursorRow;
  for (int y = kScreenRows - 1; y >= 0; --y) {
    bool blank = true;
    for (const Cell& c : f.cells[y])
      blank = blank && (c.ch == ' ' || c.ch == 0 || c.ch == 0xFF);
    if (!blank) {
      row = std::max(row, y + 1);
      break;
    }
  }
  // Below the last row there is no row to move to: a line feed there scrolls the screen up.
  if (row >= kScreenRows) return "\x1b[" + std::to_string(kScreenRows) + "H\r\n";
  return "\x1b[" + std::to_string(row + 1) + "H";
}

// Gives the terminal back as it was found, with the drawn screen left on it and the cursor
// below it.
void RestoreTerminal(bool leaveScreen) {
  if (term.in < 0) return;
  if (leaveScreen && !term.gone && term.drawnOnce)
    WriteAll(term.out, "\x1b[0m\x1b[?25h" + MoveBelowScreen(term.drawn));
  if (term.raw) tcsetattr(term.in, TCSADRAIN, &term.saved);
  term.raw = false;
  terminalKeys.Detach();
  if (term.opened) close(term.in);
  term.in = term.out = -1;
  SetRefreshHook(nullptr);
  UpdateKeyboardAttached();
}

// The last step of every end of the program.
void ShutDownConsole() {
  RefreshConsole();
  WriteScreenSnapshot();
  RestoreTerminal(true);
}

// For ends that bypass Halt (exit from a library, say): at least the terminal mode comes back.
void RestoreModeAtExit() {
  if (term.raw) {
    WriteAll(term.out, "\x1b[0m\x1b[?25h\r\n");
    tcsetattr(term.in, TCSADRAIN, &term.saved);
    term.raw = false;
  }
}

}  // namespace

void StartMachine(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  const char* m = std::getenv("KORVEX_MACHINE");
  Machine() = MachineByName(m ? m : "");
  InstallBiosServices();
  InstallSignalHandlers();
  static bool started = false;
  if (started) return;
  started = true;
  SelectConsole();
  AddShutdownHook(ShutDownConsole);
  std::atexit(RestoreModeAtExit);
}

bool ConsoleIsTerminal() {
  return term.out >= 0 && !term.gone;
}

void RefreshConsole() {
  if (!ConsoleIsTerminal()) return;
  const Frame& now = Video().frame;
  const std::string bytes = RenderFrame(term.drawn, now, !term.drawnOnce);
  if (!bytes.empty() && !WriteAll(term.out, bytes)) term.gone = true;
  term.drawn = now;
  term.drawnOnce = true;
}

void ReleaseStandardInput() {
  standardInputKeys.Detach();
  // The terminal on standard input and output becomes the caller's line: stop drawing on it
  // and give it back in the mode it had, leaving the line's bytes to whoever talks to it now.
  if (term.in == STDIN_FILENO) RestoreTerminal(false);
  UpdateKeyboardAttached();
}

bool StandardInputIsKeyboard() {
  return standardInputKeys.Open() || (terminalKeys.Open() && terminalKeys.Fd() == STDIN_FILENO);
}

void Beep() {
  if (!ConsoleIsTerminal()) return;
  const uint64_t now = MonotonicMs();
  if (term.beeped && now - term.lastBeepMs < kBeepIntervalMs) return;
  term.beeped = true;
  term.lastBeepMs = now;
  if (!WriteAll(term.out, "\a")) term.gone = true;
}

}  // namespace pc
