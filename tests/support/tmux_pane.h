// Runs a program in a real terminal: a detached tmux pane on a tmux server of its own, so tests
// can type at it and look at what it drew, as a sysop would.
//
//   REQUIRE_TOOL(TmuxPane::Available(), "tmux");  // tests/support/required_tool.h
//   TmuxOptions options;
//   options.directory = dir;             // also: env, term, columns, rows
//   TmuxPane pane({KORVEX_BIN_DIR "/setdisc"}, options);
//   ASSERT_TRUE(pane.WaitForText("Discora Today: "));
//   pane.Type("Encarta 97");
//   pane.SendKeys({"Enter"});
//   EXPECT_EQ(pane.WaitForExit(), 0);
//   AnsiScreen screen = pane.Screen();  // glyphs and PC attributes of every cell
//   EXPECT_TRUE(pane.TerminalModeRestored());
//
// Each pane gets a private server (tmux -L with a unique name) that is killed when the pane
// goes, so tests can run in parallel. The program runs under a small shell that notes the
// terminal's mode (stty -g) before and after it and its exit status, then keeps the pane open,
// so the last picture can still be captured. Every wait has a deadline; a test that would hang
// fails instead.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/ansi_screen.h"

struct TmuxOptions {
  int columns = 80;
  int rows = 25;
  std::string term = "xterm";  // TERM inside the pane (tmux's default-terminal)
  std::string directory;       // working directory; empty for the test's own
  std::vector<std::pair<std::string, std::string>> env;  // added to the program's environment
};

class TmuxPane {
 public:
  // True when a tmux program can be run.
  static bool Available();

  // Starts argv[0] with its arguments in the pane, as they are (no shell parses them; use
  // {"sh", "-c", script} for one). Check Started() before relying on it.
  explicit TmuxPane(std::vector<std::string> argv, TmuxOptions options = {});
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Started() const { return started_; }

  // Keys by tmux name: "Enter", "Escape", "F1", "C-c", "Up", "BSpace".
  void SendKeys(std::initializer_list<std::string> keys);
  // Text typed as it is (send-keys -l).
  void Type(std::string_view text);
  // Raw bytes as the terminal would send them (send-keys -H), for sequences tmux has no name for.
  void SendBytes(std::string_view bytes);

  // The pane's contents: plain text lines, or with -e colour sequences.
  std::string Capture(bool withColours = false) const;
  // The pane's picture cell by cell, glyphs and attributes, as tmux draws it for a client.
  // capture-pane alone leaves out the cells a program erased past the last glyph of a row, and
  // so their background; the picture is therefore read through a client of this pane attached
  // inside a second tmux whose terminal has no background-colour erase, which makes the client
  // write every cell out.
  AnsiScreen Screen() const;
  // A tmux format about the pane, such as "#{cursor_x}" or "#{cursor_flag}".
  std::string Query(std::string_view format) const;

  // Polls until the condition holds or the deadline passes; true when it held.
  bool WaitFor(const std::function<bool()>& condition, int deadlineMs = 10000) const;
  bool WaitForText(std::string_view text, int deadlineMs = 10000) const;
  // The program's exit status once it has ended (128 + n for a signal), or nothing when it is
  // still running at the deadline.
  std::optional<int> WaitForExit(int deadlineMs = 10000) const;

  // The pane's terminal settings as `stty -g` prints them, before the program started and after
  // it ended (after: once WaitForExit has seen the end).
  std::string TerminalModeBefore() const;
  std::string TerminalModeAfter() const;
  // The same, read now from outside while the program runs.
  std::string TerminalModeNow() const;
  // Success when the modes before and after are both known and the same; otherwise the failure
  // says which flags and control characters differ.
  ::testing::AssertionResult TerminalModeRestored() const;

  // Sends a signal to the program in the pane.
  void Signal(int signalNumber) const;

  // Runs one tmux command against this pane's server; the output, or nothing if it failed.
  std::optional<std::string> Tmux(std::vector<std::string> args) const;

 private:
  std::string ReadNote(const char* name) const;
  // The second tmux with a client of this pane in it, started at the first Screen().
  bool StartViewer() const;
  std::optional<std::string> Viewer(std::vector<std::string> args) const;

  std::string socket_;
  std::string socketPath_;
  std::string dir_;  // the pane's notes: configuration, pid, status, terminal modes
  TmuxOptions options_;
  bool started_ = false;
  mutable std::string viewerSocket_;  // empty until the viewer runs
  mutable std::string viewerSocketPath_;
};
