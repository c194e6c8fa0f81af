/*
 * Drives a program in a detached tmux session by running tmux commands one at a time and reading
 * their output. The constructor writes a configuration and starts a wrapper shell, which leaves
 * the pid, exit status and terminal modes as small files in a notes directory; the waiting and
 * mode methods read those files. Screen() adds a second tmux server showing a client of the first,
 * and captures that. The destructor takes down the servers, then their sockets, then the notes.
 */
#include "tests/support/tmux_pane.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/terminal_mode.h"

extern char** environ;

namespace {

// Runs a program without a shell and collects its standard output; nothing when it could not
// be run or did not exit with 0.
std::optional<std::string> Run(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child writes into the pipe through its standard output; both original pipe ends are then
  // closed in it, so that no stray copy keeps the pipe open.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 1, 0);
  std::vector<char*> args;
  // The pointers reach into argv's strings, which outlive the spawn; the list must end in a null
  // pointer.
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before reading, or the loop below would never see
  // the end of the output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  // Reads to the end before waiting for the child: a child with more output than the pipe holds
  // would otherwise block while we wait for it. A read interrupted by a signal is tried again.
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal counts as failure too, and the output collected so far is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// A capture's lines without their trailing blanks, which a capture keeps only for cells written.
std::string WithoutTrailingBlanks(const std::string& capture) {
  // Each line in the result ends in a newline, even a last one that had none, and empty lines
  // stay, so rows still line up: "ab  \n\ncd" becomes "ab\n\ncd\n".
  std::string out;
  size_t start = 0;
  while (start < capture.size()) {
    size_t end = capture.find('\n', start);
    if (end == std::string::npos) end = capture.size();
    size_t last = end;
    while (last > start && capture[last - 1] == ' ')
      --last;
    out.append(capture, start, last - start);
    out += '\n';
    start = end + 1;
  }
  return out;
}

// The pid keeps test processes running at the same time apart, and the counter keeps the panes
// within one process apart.
std::string UniqueName() {
  static std::atomic<int> counter{0};
  return "korvex-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

// Asking for the version needs no server, so this leaves nothing behind.
bool TmuxPane::Available() {
  return Run({"tmux", "-V"}).has_value();
}

// The shell the program runs under. $1 is the notes directory, the rest is the program. The
// inner shell writes its own pid and becomes the program, so the pid is the program's.
constexpr const char* kWrapper =
    "dir=$1; shift\n"
    "stty -g > \"$dir/mode-before\" 2>/dev/null\n"
    "sh -c 'echo $$ > \"$1\"; shift; exec \"$@\"' program \"$dir/pid\" \"$@\"\n"
    "echo $? > \"$dir/status.new\"\n"
    "stty -g > \"$dir/mode-after\" 2>/dev/null\n"
    "mv \"$dir/status.new\" \"$dir/status\"\n"
    "exec sleep 2147483647\n";

TmuxPane::TmuxPane(std::vector<std::string> argv, TmuxOptions options)
    : socket_(UniqueName()), options_(std::move(options)) {
  char dir[] = "/tmp/korvex-tmux-XXXXXX";
  // An early return here or below leaves started_ false, and the destructor removes just what was
  // made.
  if (mkdtemp(dir) == nullptr) return;
  dir_ = dir;
  // A configuration of our own, so that the user's ~/.tmux.conf changes nothing: no status bar
  // (the pane is the whole window) and the TERM we were asked for.
  const std::string config =
      "set -g status off\nset -g default-terminal " + options_.term + "\nset -g history-limit 0\n";
  if (FILE* f = std::fopen((dir_ + "/tmux.conf").c_str(), "w")) {
    std::fputs(config.c_str(), f);
    std::fclose(f);
  } else {
    return;
  }

  std::vector<std::string> cmd = {"tmux",        "-u",
                                  "-L",          socket_,
                                  "-f",          dir_ + "/tmux.conf",
                                  "new-session", "-d",
                                  "-s",          "test",
                                  "-x",          std::to_string(options_.columns),
                                  "-y",          std::to_string(options_.rows)};
  if (!options_.directory.empty()) {
    cmd.push_back("-c");
    cmd.push_back(options_.directory);
  }
  for (const auto& [name, value] : options_.env) {
    cmd.push_back("-e");
    cmd.push_back(name + "=" + value);
  }
  // With sh -c the word after the script becomes $0, so "wrapper" fills that place and the notes
  // directory is $1. After the script's shift, "$@" is exactly argv, with spaces and quotes in the
  // arguments untouched.
  cmd.insert(cmd.end(), {"sh", "-c", kWrapper, "wrapper", dir_});
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  // Success means that tmux made the session, not that the program could be run; a program that
  // cannot be started shows up in its exit status.
  started_ = Run(cmd).has_value();
  // tmux leaves its socket behind when the server goes; it is removed with the pane.
  if (started_) socketPath_ = Query("#{socket_path}");
}

// The viewer goes first, as its client is attached to this pane's server.
TmuxPane::~TmuxPane() {
  if (!viewerSocket_.empty()) Run({"tmux", "-L", viewerSocket_, "kill-server"});
  if (!viewerSocketPath_.empty()) unlink(viewerSocketPath_.c_str());
  if (started_) Run({"tmux", "-L", socket_, "kill-server"});
  if (!socketPath_.empty()) unlink(socketPath_.c_str());
  if (!dir_.empty()) {
    // rmdir removes only an empty directory, so a new note file written by the wrapper must be
    // added to this list.
    for (const char* name :
         {"tmux.conf", "pid", "status", "status.new", "mode-before", "mode-after"})
      unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
}

// A missing note and an empty one both read as "", which callers take as not written yet. Line
// ends are stripped, so modes compare as plain text.
std::string TmuxPane::ReadNote(const char* name) const {
  std::string text;
  if (FILE* f = std::fopen((dir_ + "/" + name).c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
      text.append(buf, n);
    std::fclose(f);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

std::string TmuxPane::TerminalModeBefore() const {
  return ReadNote("mode-before");
}
std::string TmuxPane::TerminalModeAfter() const {
  return ReadNote("mode-after");
}

std::string TmuxPane::TerminalModeNow() const {
  // stty opens the pane's terminal by its device path, so the program in the pane is not
  // disturbed. The result is empty when the query or stty fails.
  std::string mode = Run({"stty", "-g", "-F", Query("#{pane_tty}")}).value_or("");
  while (!mode.empty() && mode.back() == '\n')
    mode.pop_back();
  return mode;
}

::testing::AssertionResult TmuxPane::TerminalModeRestored() const {
  const std::string before = TerminalModeBefore();
  const std::string after = TerminalModeAfter();
  if (before.empty()) return ::testing::AssertionFailure() << "no terminal mode noted before";
  if (after.empty()) return ::testing::AssertionFailure() << "no terminal mode noted after";
  if (before == after) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "terminal mode not restored: " << DescribeModeChange(before, after) << " (before "
         << before << ", after " << after << ")";
}

// The -L option is put in front of the caller's arguments so that the command reaches this pane's
// server, not the user's own.
std::optional<std::string> TmuxPane::Tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-u", "-L", socket_});
  return Run(args);
}

void TmuxPane::SendKeys(std::initializer_list<std::string> keys) {
  std::vector<std::string> args = {"send-keys", "-t", "test"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxPane::Type(std::string_view text) {
  if (text.empty()) return;
  Tmux({"send-keys", "-t", "test", "-l", std::string(text)});
}

void TmuxPane::SendBytes(std::string_view bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "test", "-H"};
  char hex[4];
  // The bytes must be unsigned: as a signed char, 0xE9 would be widened to ffffffe9 and cut to
  // "fff" by the buffer, instead of giving "e9".
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    args.emplace_back(hex);
  }
  Tmux(args);
}

std::string TmuxPane::Capture(bool withColours) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-N", "-t", "test"};
  if (withColours) args.push_back("-e");
  return Tmux(args).value_or("");
}

std::optional<std::string> TmuxPane::Viewer(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-u", "-L", viewerSocket_});
  return Run(args);
}

bool TmuxPane::StartViewer() const {
  if (!viewerSocket_.empty()) return true;
  if (!started_) return false;
  viewerSocket_ = socket_ + "-viewer";
  // "screen" has no bce, so the client draws erased cells as spaces in their colours.
  const std::string client =
      "exec env -u TMUX TERM=screen tmux -u -L " + socket_ + " attach -t test";
  // The viewer has the pane's size and the same configuration without a status bar, so a cell in
  // one is the same cell in the other. Its client is started without TMUX in the environment,
  // since tmux refuses to attach from inside another tmux while that is set.
  const bool ok = Viewer({"-f", dir_ + "/tmux.conf", "new-session", "-d", "-s", "view", "-x",
                          std::to_string(options_.columns), "-y", std::to_string(options_.rows),
                          "sh", "-c", client})
                      .has_value();
  if (ok) viewerSocketPath_ = Viewer({"display-message", "-p", "#{socket_path}"}).value_or("");
  while (!viewerSocketPath_.empty() && viewerSocketPath_.back() == '\n')
    viewerSocketPath_.pop_back();
  return ok;
}

AnsiScreen TmuxPane::Screen() const {
  AnsiScreen screen(options_.columns, options_.rows);
  // Without a viewer the pane's own capture is used, which may lack the background of erased
  // cells.
  if (!StartViewer()) {
    screen.FeedCapture(Capture(true));
    return screen;
  }
  // The client redraws a moment after the pane changes: wait until it shows the pane's text
  // and has stopped changing.
  std::string last;
  WaitFor([&] {
    const std::string pane = Capture(false);
    const std::string seen = Viewer({"capture-pane", "-p", "-N", "-t", "view"}).value_or("");
    const std::string colours =
        Viewer({"capture-pane", "-p", "-N", "-e", "-t", "view"}).value_or("");
    // Settled takes two polls in a row with the same coloured capture, so the first poll never
    // passes. The text is compared without trailing blanks because the viewer has cells written
    // out that the pane does not.
    const bool settled = WithoutTrailingBlanks(seen) == WithoutTrailingBlanks(pane) &&
                         !colours.empty() && colours == last;
    // Kept on each poll, so that after a timeout the latest picture is still returned.
    last = colours;
    return settled;
  });
  screen.FeedCapture(last);
  return screen;
}

std::string TmuxPane::Query(std::string_view format) const {
  std::string out = Tmux({"display-message", "-p", "-t", "test", std::string(format)}).value_or("");
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The condition is tested before the clock, so it runs at least once even with a deadline of 0. A
// running condition is not cut off, so a slow one can overrun the deadline.
bool TmuxPane::WaitFor(const std::function<bool()>& condition, int deadlineMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxPane::WaitForText(std::string_view text, int deadlineMs) const {
  // Rows are separated by newlines in the capture, so text that wraps onto the next row is not
  // found.
  return WaitFor([&] { return Capture().find(text) != std::string::npos; }, deadlineMs);
}

std::optional<int> TmuxPane::WaitForExit(int deadlineMs) const {
  std::optional<int> status;
  WaitFor(
      [&] {
        // The wrapper writes the status under another name and renames it last, so a status seen
        // here is complete and the mode after the program is already noted.
        const std::string text = ReadNote("status");
        if (text.empty()) return false;
        status = std::atoi(text.c_str());
        return true;
      },
      deadlineMs);
  return status;
}

void TmuxPane::Signal(int signalNumber) const {
  std::string pid;
  // The pid is written a moment after the pane starts.
  WaitFor([&] { return !(pid = ReadNote("pid")).empty(); }, 5000);
  // An empty pid would be read as 0, and kill with 0 signals the test's own process group.
  if (!pid.empty()) kill(static_cast<pid_t>(std::atoi(pid.c_str())), signalNumber);
}
