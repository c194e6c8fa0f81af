// Where the machine's own messages for the sysop go (TellSysop, pc/host/log.h: the local screen,
// the log, standard error), and whether standard error may carry them.
//
// The host knows neither the local screen nor the wiring: the machine names them. Its standard
// output registers itself as the local screen, and the wiring tells which files are a line's.
#pragma once

#include <string_view>

#include "pc/host/host_files.h"

namespace pc {

// The local screen the sysop's messages are written on, a line at a time; nothing is written
// while none is named.
using SysopScreen = void (*)(std::string_view text);
void SetSysopScreen(SysopScreen screen);
void WriteSysopScreen(std::string_view text);

// Which open files are a wired line's: true when `id` is the open file behind one of them (with
// `namedOnly`, of a port the sysop named); false while no wiring is named.
using LineFileCheck = bool (*)(const FileId& id, bool namedOnly);
void SetLineFileCheck(LineFileCheck check);
bool IsCallerFile(const FileId& id, bool namedOnly = false);

// A line was opened on standard input or output: the caller is there.
void NoteCallerOnStandardIo();

// True when the caller is on standard input or output: a wiring the sysop named is that file,
// or a line opened there.
bool CallerOnStandardIo();

// True when standard error may carry the machine's own messages: it is not the same file as a
// wired line, the caller is not on standard input or output, and it is not the terminal the
// local screen is drawn on.
bool StandardErrorIsSafe();

}  // namespace pc
