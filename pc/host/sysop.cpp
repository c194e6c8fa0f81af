#include "pc/host/sysop.h"

#include <unistd.h>

#include "pc/host/console_terminal.h"

namespace pc {

namespace {

SysopScreen sysopScreen = nullptr;
LineFileCheck lineFileCheck = nullptr;
// A line opened on standard input or output: the caller is there.
bool callerOnStandardIo = false;

}  // namespace

void SetSysopScreen(SysopScreen screen) {
  sysopScreen = screen;
}

void WriteSysopScreen(std::string_view text) {
  if (sysopScreen != nullptr) sysopScreen(text);
}

void SetLineFileCheck(LineFileCheck check) {
  lineFileCheck = check;
}

bool IsCallerFile(const FileId& id, bool namedOnly) {
  return lineFileCheck != nullptr && lineFileCheck(id, namedOnly);
}

void NoteCallerOnStandardIo() {
  callerOnStandardIo = true;
}

bool CallerOnStandardIo() {
  return callerOnStandardIo || IsCallerFile(IdentifyDescriptor(STDIN_FILENO), true) ||
         IsCallerFile(IdentifyDescriptor(STDOUT_FILENO), true);
}

bool StandardErrorIsSafe() {
  const FileId err = IdentifyDescriptor(STDERR_FILENO);
  if (!err.valid || IsCallerFile(err)) return false;
  // A BBS that puts its caller on the door's standard input and output may well hand the
  // caller its standard error too (Synchronet's Standard I/O mode does): nothing of the door's
  // goes there then.
  if (CallerOnStandardIo()) return false;
  if (TerminalInUse() && !TerminalHungUp() &&
      (err == TerminalInputFile() || err == TerminalOutputFile()))
    return false;
  return true;
}

}  // namespace pc
