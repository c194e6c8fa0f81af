#include "tools/watch_attach.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "tools/watch_output.h"
#include "tools/watch_terminal.h"
#include "tools/watch_terminal_output.h"
#include "tools/watch_text.h"

namespace watch {

namespace {

const char* SignalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "SIGTERM";
  }
}

// While this much of the screen waits for the terminal, no more is read from the door: a door
// drops a watcher that falls far behind, as it would a terminal that stopped reading.
constexpr size_t kMostWaiting = 64 * 1024;

// How the session ended.
struct Outcome {
  int code = -1;        // -1: still running
  std::string message;  // the last line, below the door's picture
  bool toError = false;
};

// Draws and serves what the door sent; sets the outcome at its end. Stops while the terminal is
// far behind, unless `all` (the door is gone: what it sent is all there is).
void Serve(DoorLink& link, TerminalOutput& screen, Outcome& out, bool all = false) {
  pc::WatchFrame type;
  std::string payload;
  const std::string node = "node " + std::to_string(link.hello.node);
  while (out.code < 0 && (all || screen.Pending() < kMostWaiting) &&
         link.frames.Next(type, payload)) {
    if (type == pc::WatchFrame::kScreen) {
      screen.Add(TerminalSafe(payload));
    } else if (type == pc::WatchFrame::kEnd) {
      out = {0, EndedLine(link.hello.node, payload), false};
    } else if (type == pc::WatchFrame::kRefused) {
      out = {1, RefusedLine(link.hello.node, payload), true};
    }
  }
  if (out.code < 0 && link.frames.Broken())
    out = {1, "korvex-watch: " + node + " sent what is no watch protocol", true};
  if (out.code < 0 && !screen.Write()) out = {1, "", false};
}

// The last words: on the terminal below the picture while it is still ours, unless they are an
// error and errors go elsewhere.
void End(RawTerminal& terminal, TerminalOutput& screen, const Outcome& out) {
  const bool elsewhere = out.toError && !isatty(STDERR_FILENO);
  terminal.Leave(screen, elsewhere ? "" : out.message);
  if (elsewhere && !out.message.empty()) std::fprintf(stderr, "%s\n", out.message.c_str());
}

}  // namespace

std::string EndedLine(int node, std::string_view payload) {
  // The log's end line: "end reason=F10 status=0 ...".
  std::string line = PrintableText(payload);
  if (line.starts_with("end ")) line.erase(0, 4);
  return "Node " + std::to_string(node) + " ended: " + line;
}

std::string RefusedLine(int node, std::string_view payload) {
  return "korvex-watch: node " + std::to_string(node) + " refused: " + PrintableText(payload);
}

int Attach(DoorLink& link) {
  RawTerminal terminal;
  TerminalOutput screen;
  std::string error;
  if (!terminal.Take(error) || !screen.Open()) {
    if (error.empty()) error = "cannot write to the terminal without waiting on it";
    terminal.GiveBack();
    std::fprintf(stderr, "korvex-watch: %s\n", error.c_str());
    return 1;
  }
  const std::string node = "node " + std::to_string(link.hello.node);
  Outcome out;
  if (!SendTo(link, pc::WatchFrame::kAttach)) out = {1, "korvex-watch: " + node + " hung up", true};
  while (out.code < 0) {
    // Brought back into the foreground from the background: the terminal is ours again, even
    // where the SIGCONT came before the shell handed it over.
    if (!terminal.Held() && terminal.Retake()) SendTo(link, pc::WatchFrame::kRedraw);
    // The door is read only while the terminal keeps up; the signals and keys always.
    const bool behind = screen.Pending() >= kMostWaiting;
    pollfd fds[4] = {{SignalPipe(), POLLIN, 0},
                     {behind ? -1 : link.fd, POLLIN, 0},
                     {STDIN_FILENO, POLLIN, 0},
                     {screen.Pending() > 0 ? screen.Fd() : -1, POLLOUT, 0}};
    if (poll(fds, 4, -1) < 0) continue;
    for (int sig = NextSignal(); sig != 0 && out.code < 0; sig = NextSignal()) {
      if (sig == SIGWINCH || sig == SIGCONT) {
        if (sig == SIGCONT) terminal.Retake();  // after a stop, or brought back by fg
        SendTo(link, pc::WatchFrame::kRedraw);
      } else if (sig == SIGTSTP) {
        StopHere(terminal, screen);
        SendTo(link, pc::WatchFrame::kRedraw);
      } else {
        out = {128 + sig,
               std::string("korvex-watch: ") + SignalName(sig) + "; detached from " + node, true};
      }
    }
    if (out.code < 0 && (fds[3].revents & (POLLOUT | POLLHUP | POLLERR)) && !screen.Write())
      out = {1, "", false};
    bool gone = false;
    if (out.code < 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) gone = !ReadFrom(link);
    // What was read now, and what was held while the terminal was behind.
    if (out.code < 0) Serve(link, screen, out, gone);
    if (out.code < 0 && gone)
      out = {1,
             "korvex-watch: " + node +
                 " hung up without saying why (the door was killed, or this watcher fell "
                 "behind and was dropped)",
             true};
    if (out.code < 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      char keys[1024];
      const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
      // A read in the background stops on SIGTTIN and gives way to the SIGCONT of fg.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // The terminal is gone: nothing to draw on or to tell.
        screen.Close();
        terminal.GiveBack();
        return 1;
      }
      const std::string typed(keys, static_cast<size_t>(n));
      const size_t detach = typed.find(kDetachKey);
      if (detach != 0) SendTo(link, pc::WatchFrame::kKeys, typed.substr(0, detach));
      if (detach != std::string::npos)
        out = {0, "Detached from " + node + "; the door goes on.", false};
    }
  }
  End(terminal, screen, out);
  close(link.fd);
  link.fd = -1;
  return out.code;
}

}  // namespace watch
