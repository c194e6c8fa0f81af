#include "pc/host/console_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

#include "pc/codec/renderer.h"
#include "pc/host/clock.h"
#include "pc/host/signals.h"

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

// Tells the console when a terminal that stopped taking output takes it again.
class OutputWatch : public PollSource {
 public:
  int PollFd() const override;
  short PollEvents() const override;
  void OnPoll(short revents) override;
};

// The terminal video memory is drawn on.
struct Terminal {
  int in = -1;   // keys come from here and raw mode is set here
  int out = -1;  // drawing goes here
  FileId inFile, outFile;
  bool opened = false;  // opened from KORVEX_CONSOLE: ours to close
  bool held = false;    // raw and non-blocking, to be given back
  bool drawnOnce = false;
  bool gone = false;              // hung up
  std::string pending;            // drawn, but not yet taken by the terminal
  bool stalled = false;           // output was dropped: drawn whole once the terminal reads again
  bool cancel = false;            // the next drawing starts by cancelling a cut-off sequence
  const Frame* screen = nullptr;  // what it shows
  Frame drawn;
  bool beeped = false;
  uint64_t lastBeepMs = 0;
};

Terminal term;
OutputWatch outputWatch;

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

}  // namespace

void UseTerminal(int in, int out, bool opened, const Frame& screen) {
  HoldDescriptor(in);
  if (out != in) HoldDescriptor(out);
  term.in = in;
  term.out = out;
  term.inFile = IdentifyDescriptor(in);
  term.outFile = IdentifyDescriptor(out);
  term.opened = opened;
  term.screen = &screen;
  term.held = true;
  term.drawnOnce = false;
  term.gone = term.stalled = false;
  term.pending.clear();
  SetRefreshHook(RefreshConsole);
}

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
  if (term.opened) close(term.in);
  term.in = term.out = -1;
  term.inFile = term.outFile = FileId{};
  SetRefreshHook(nullptr);
}

void TerminalHangsUp() {
  term.gone = true;
  RequestBreak(SIGHUP);
}

bool TerminalInUse() {
  return term.in >= 0;
}
int TerminalInput() {
  return term.in;
}
FileId TerminalInputFile() {
  return term.inFile;
}
FileId TerminalOutputFile() {
  return term.outFile;
}
bool TerminalHungUp() {
  return term.gone;
}

bool ConsoleIsTerminal() {
  return term.out >= 0 && !term.gone;
}

void RefreshConsole() {
  if (!ConsoleIsTerminal() || term.stalled) return;
  const Frame& now = *term.screen;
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

// The screen left tidy for the shell; when the program continues it is drawn whole again, since
// the shell has written over it meanwhile.
void SuspendConsole(bool stopping) {
  if (term.in < 0) return;
  if (stopping) {
    LeaveScreen();
  } else {
    term.drawnOnce = false;
    term.stalled = false;
    term.pending.clear();
    NoteLook();
  }
}

// At least the terminal mode comes back.
void RestoreTerminalAtExit() {
  if (term.held) {
    std::string tidy = "\x1b[0m\x1b[?25h\r\n";
    WriteSome(term.out, tidy);
    term.held = false;
  }
  RestoreAllDescriptors();
}

PollSource& TerminalOutputWatch() {
  return outputWatch;
}

}  // namespace pc
