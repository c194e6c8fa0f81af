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
#include "pc/host_files.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/isa.h"
#include "pc/key_decoder.h"
#include "pc/keyboard.h"
#include "pc/line.h"
#include "pc/machine.h"
#include "pc/renderer.h"

namespace pc {

namespace {

// A program that rings the bell in a loop (a caller's bytes in the chat, say) must not turn the
// sysop's terminal into a siren.
constexpr uint64_t kBeepIntervalMs = 250;
// Cancels an escape sequence a dropped write may have cut in half, before the whole screen is
// drawn again.
constexpr char kCancel[] = "\x18";
// Output the terminal has not taken yet is kept up to this much, a few whole screens; past it
// the terminal counts as stopped and the output is dropped.
constexpr size_t kPendingLimit = 65536;

// Writes what the terminal takes of `text` without waiting for it, and drops that from the
// front of `text`. False when the terminal is gone.
bool WriteSome(int fd, std::string& text) {
  size_t done = 0;
  bool alive = true;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    alive = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    break;
  }
  text.erase(0, done);
  return alive;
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

// Tells the console when a terminal that stopped taking output takes it again.
class OutputWatch : public PollSource {
 public:
  int PollFd() const override;
  short PollEvents() const override;
  void OnPoll(short revents) override;
};

// The terminal video memory is drawn on.
struct Terminal {
  int in = -1;          // keys come from here and raw mode is set here
  int out = -1;         // drawing goes here
  FileId inFile, outFile;
  bool opened = false;  // opened from KORVEX_CONSOLE: ours to close
  bool held = false;    // raw and non-blocking, to be given back
  bool drawnOnce = false;
  bool gone = false;    // hung up
  std::string pending;  // drawn, but not yet taken by the terminal
  bool stalled = false;  // output was dropped: drawn whole once the terminal reads again
  bool cancel = false;   // the next drawing starts by cancelling a cut-off sequence
  Frame drawn;
  bool beeped = false;
  uint64_t lastBeepMs = 0;
};

Terminal term;
KeySource terminalKeys;
KeySource standardInputKeys;
OutputWatch outputWatch;
// Held back because they are the same file as a wired line: the terminal on standard input and
// output, and standard input read as keys.
bool terminalHeldBack = false;
bool standardInputHeldBack = false;

bool Waiting() {
  return !term.gone && term.out >= 0 && (term.stalled || !term.pending.empty());
}

// Hands what is pending to the terminal, as much as it takes now.
void FlushPending() {
  if (!term.pending.empty() && !WriteSome(term.out, term.pending)) term.gone = true;
}

int OutputWatch::PollFd() const {
  return Waiting() ? term.out : -1;
}
short OutputWatch::PollEvents() const {
  return Waiting() ? POLLOUT : 0;
}
void OutputWatch::OnPoll(short revents) {
  if (!Waiting()) return;
  if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
    term.gone = true;
  } else if (revents & POLLOUT) {
    if (term.stalled) {
      // It reads again: the whole screen, since what it shows is anybody's guess.
      term.stalled = false;
      RefreshConsole();
    } else {
      FlushPending();
    }
  }
}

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

// Takes the terminal over: raw keys, no echo, no signals from the keyboard, no output
// processing, and writes that never wait.
void UseTerminal(int in, int out, bool opened) {
  HoldDescriptor(in);
  if (out != in) HoldDescriptor(out);
  term.in = in;
  term.out = out;
  term.inFile = IdentifyDescriptor(in);
  term.outFile = IdentifyDescriptor(out);
  term.opened = opened;
  term.held = true;
  term.drawnOnce = false;
  term.gone = term.stalled = false;
  term.pending.clear();
  terminalKeys.Attach(in, true);
  SetRefreshHook(RefreshConsole);
}

void SelectConsole() {
  const ConsoleWiring choice = ConsoleWiringOfMachine();
  const bool inIsLine = IsLineFile(IdentifyDescriptor(STDIN_FILENO), true);
  const bool outIsLine = IsLineFile(IdentifyDescriptor(STDOUT_FILENO), true);
  if (choice.kind == ConsoleWiring::Kind::kTerminal) {
    const int fd = open(choice.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !isatty(fd)) {
      TellSysop("KORVEX_CONSOLE=" + choice.path + " is not a terminal we can use; no local screen");
      if (fd >= 0) close(fd);
    } else if (IsLineFile(IdentifyDescriptor(fd))) {
      TellSysop("KORVEX_CONSOLE=" + choice.path + " is the caller's line; no local screen");
      close(fd);
    } else {
      UseTerminal(fd, fd, true);
    }
  } else if (choice.kind == ConsoleWiring::Kind::kDefault && isatty(STDIN_FILENO) &&
             isatty(STDOUT_FILENO)) {
    if (inIsLine || outIsLine)
      terminalHeldBack = true;
    else
      UseTerminal(STDIN_FILENO, STDOUT_FILENO, false);
  }
  // Keys typed into a pipe or a file: `echo Title | setdisc`.
  if (!isatty(STDIN_FILENO) && term.in != STDIN_FILENO) {
    if (inIsLine)
      standardInputHeldBack = true;
    else
      standardInputKeys.Attach(STDIN_FILENO, false);
  }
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

// The colours reset and the cursor shown below the picture: what the shell's prompt needs.
void LeaveScreen() {
  if (term.gone || term.stalled || !term.drawnOnce) return;
  term.pending += "\x1b[0m\x1b[?25h" + MoveBelowScreen(term.drawn);
  FlushPending();
  term.pending.clear();
}

// Gives the terminal back as it was found, with the drawn screen left on it and the cursor
// below it.
void RestoreTerminal(bool leaveScreen) {
  if (term.in < 0) return;
  if (leaveScreen) LeaveScreen();
  if (term.held) {
    ReleaseDescriptor(term.in, term.opened);
    if (term.out != term.in) ReleaseDescriptor(term.out, term.opened);
  }
  term.held = false;
  term.stalled = false;
  term.pending.clear();
  terminalKeys.Detach();
  if (term.opened) close(term.in);
  term.in = term.out = -1;
  term.inFile = term.outFile = FileId{};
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
  if (term.held) {
    std::string tidy = "\x1b[0m\x1b[?25h\r\n";
    WriteSome(term.out, tidy);
    term.held = false;
  }
  RestoreAllDescriptors();
}

// SIGTSTP: the screen left tidy for the shell; on SIGCONT it is drawn whole again, since the
// shell has written over it meanwhile.
void Suspended(bool stopping) {
  if (term.in < 0) return;
  if (stopping) {
    LeaveScreen();
  } else {
    term.drawnOnce = false;
    term.stalled = false;
    term.pending.clear();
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
  // The sysop's terminal is given back first at the end, before the lines drain.
  AddShutdownHook(ShutDownConsole);
  // The lines before the console: the console must know which files are the caller's.
  BuildMachine();
  SelectConsole();
  AddPollSource(&outputWatch);
  AddSuspendHook(Suspended);
  std::atexit(RestoreModeAtExit);
}

bool ConsoleIsTerminal() {
  return term.out >= 0 && !term.gone;
}

void RefreshConsole() {
  if (!ConsoleIsTerminal() || term.stalled) return;
  const Frame& now = Video().frame;
  std::string bytes = RenderFrame(term.drawn, now, !term.drawnOnce);
  if (!bytes.empty()) {
    if (term.pending.size() + bytes.size() > kPendingLimit) {
      // The terminal has stopped reading (a stalled link, a stopped emulator): what it has not
      // taken is dropped, and once it reads again it gets the whole screen.
      term.pending.clear();
      term.stalled = true;
      term.cancel = true;
      term.drawnOnce = false;
      return;
    }
    if (term.cancel) bytes.insert(0, kCancel);
    term.cancel = false;
    term.pending += bytes;
    term.drawn = now;
    term.drawnOnce = true;
  }
  FlushPending();
}

void HandOverToLine(const LineEndpoint& line) {
  if (standardInputKeys.Open() && line.IsFile(IdentifyDescriptor(standardInputKeys.Fd())))
    standardInputKeys.Detach();
  // The terminal becomes the caller's line: stop drawing on it and give it back in the mode it
  // had, leaving the line's bytes to whoever talks to it now.
  if (term.in >= 0 && (line.IsFile(term.inFile) || line.IsFile(term.outFile)))
    RestoreTerminal(false);
  const FileId in = IdentifyDescriptor(STDIN_FILENO);
  if (line.IsFile(in) || line.IsFile(IdentifyDescriptor(STDOUT_FILENO))) terminalHeldBack = false;
  if (line.IsFile(in)) standardInputHeldBack = false;
  UpdateKeyboardAttached();
}

void ReleaseStandardInput() {
  standardInputKeys.Detach();
  if (term.in == STDIN_FILENO) RestoreTerminal(false);
  terminalHeldBack = standardInputHeldBack = false;
  UpdateKeyboardAttached();
}

void UseConsoleForLocalRun() {
  if (terminalHeldBack && term.in < 0) UseTerminal(STDIN_FILENO, STDOUT_FILENO, false);
  if (standardInputHeldBack && !standardInputKeys.Open())
    standardInputKeys.Attach(STDIN_FILENO, false);
  terminalHeldBack = standardInputHeldBack = false;
  UpdateKeyboardAttached();
}

bool StandardErrorIsSafe() {
  const FileId err = IdentifyDescriptor(STDERR_FILENO);
  if (!err.valid || IsLineFile(err)) return false;
  if (term.in >= 0 && !term.gone && (err == term.inFile || err == term.outFile)) return false;
  return true;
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
  if (term.stalled || term.pending.size() >= kPendingLimit) return;
  term.pending += '\a';
  FlushPending();
}

}  // namespace pc
