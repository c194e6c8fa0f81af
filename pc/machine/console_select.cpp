#include "pc/machine/console_select.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "pc/host/console_terminal.h"
#include "pc/host/host_files.h"
#include "pc/host/idle.h"
#include "pc/host/key_source.h"
#include "pc/host/log.h"
#include "pc/host/sysop.h"
#include "pc/machine/screen_snapshot.h"
#include "pc/machine/video.h"
#include "pc/machine/wiring_word.h"

namespace pc {

namespace {

// Held back because they are the same file as a wired line: the terminal on standard input and
// output, and standard input read as keys.
bool terminalHeldBack = false;
bool standardInputHeldBack = false;

// The terminal on `in` and `out` becomes the console: video memory is drawn on it and its keys
// are read.
void TakeTerminal(int in, int out, bool opened) {
  UseTerminal(in, out, opened, Video().frame);
  TerminalKeys().Attach(in, true, TerminalHangsUp);
}

// The console's terminal is given back, and its keys are no longer read.
void GiveTerminalBack(bool leaveScreen) {
  if (!TerminalInUse()) return;
  TerminalKeys().Detach();
  RestoreTerminal(leaveScreen);
  UpdateKeyboardAttached();
}

}  // namespace

ConsoleWiring ConsoleWiringOfMachine() {
  const char* value = std::getenv("KORVEX_CONSOLE");
  return ParseConsoleWiring(value != nullptr ? value : "");
}

void SelectConsole() {
  const ConsoleWiring choice = ConsoleWiringOfMachine();
  const bool inIsLine = IsCallerFile(IdentifyDescriptor(STDIN_FILENO), true);
  const bool outIsLine = IsCallerFile(IdentifyDescriptor(STDOUT_FILENO), true);
  if (choice.kind == ConsoleWiring::Kind::kTerminal) {
    const int fd = open(choice.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !isatty(fd)) {
      TellSysop("KORVEX_CONSOLE=" + choice.path + " is not a terminal we can use; no local screen");
      if (fd >= 0) close(fd);
    } else if (IsCallerFile(IdentifyDescriptor(fd))) {
      TellSysop("KORVEX_CONSOLE=" + choice.path + " is the caller's line; no local screen");
      close(fd);
    } else {
      TakeTerminal(fd, fd, true);
    }
  } else if (choice.kind == ConsoleWiring::Kind::kDefault && isatty(STDIN_FILENO) &&
             isatty(STDOUT_FILENO)) {
    if (inIsLine || outIsLine)
      terminalHeldBack = true;
    else
      TakeTerminal(STDIN_FILENO, STDOUT_FILENO, false);
  }
  // Keys typed into a pipe or a file: `echo Title | setdisc`.
  if (!isatty(STDIN_FILENO) && TerminalInput() != STDIN_FILENO) {
    if (inIsLine)
      standardInputHeldBack = true;
    else
      StandardInputKeys().Attach(STDIN_FILENO, false);
  }
  UpdateKeyboardAttached();
}

void ShutDownConsole() {
  // The last picture, on the terminal and in the snapshot, is as of now.
  BringScreenUpToDate();
  RefreshConsole();
  WriteScreenSnapshot();
  GiveTerminalBack(true);
}

void HandOverToLine(const std::vector<FileId>& lineFiles) {
  const auto lines = [&lineFiles](const FileId& id) {
    return std::find(lineFiles.begin(), lineFiles.end(), id) != lineFiles.end();
  };
  KeySource& keys = StandardInputKeys();
  if (keys.Open() && lines(IdentifyDescriptor(keys.Fd()))) keys.Detach();
  // The terminal becomes the caller's line: stop drawing on it and give it back in the mode it
  // had, leaving the line's bytes to whoever talks to it now.
  if (TerminalInUse() && (lines(TerminalInputFile()) || lines(TerminalOutputFile())))
    GiveTerminalBack(false);
  const FileId in = IdentifyDescriptor(STDIN_FILENO);
  if (lines(in) || lines(IdentifyDescriptor(STDOUT_FILENO))) {
    terminalHeldBack = false;
    NoteCallerOnStandardIo();
  }
  if (lines(in)) standardInputHeldBack = false;
  UpdateKeyboardAttached();
}

void ReleaseStandardInput() {
  StandardInputKeys().Detach();
  if (TerminalInput() == STDIN_FILENO) GiveTerminalBack(false);
  terminalHeldBack = standardInputHeldBack = false;
  UpdateKeyboardAttached();
}

void UseConsoleForLocalRun() {
  if (terminalHeldBack && !TerminalInUse()) TakeTerminal(STDIN_FILENO, STDOUT_FILENO, false);
  if (standardInputHeldBack && !StandardInputKeys().Open())
    StandardInputKeys().Attach(STDIN_FILENO, false);
  terminalHeldBack = standardInputHeldBack = false;
  UpdateKeyboardAttached();
}

bool StandardInputIsKeyboard() {
  return StandardInputKeys().Open() ||
         (TerminalKeys().Open() && TerminalKeys().Fd() == STDIN_FILENO);
}

}  // namespace pc
