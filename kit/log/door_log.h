// The door's events in the log: the start of the call, the RIP result, and the end with its
// reason and exit status, the call's duration and the bytes that went each way. One line each,
// through the machine's log writer; nothing else in the kit writes to the log.
//
// The log is the file KORVEX_LOG names, else the one the configuration's LOGFILE line names.
// A log that cannot be opened, or that fails to take a line, is reported once on the local
// screen and the door goes on. Names from the drop file are written as the UTF-8 text their code
// page 437 bytes stand for.
#pragma once

#include <string>
#include <string_view>

#include "pc/codec/charset_choice.h"

namespace korvex {

enum class EndReason {
  kNone,
  kKey,         // the key the door waited for
  kChat,        // the sysop's chat ended, which ends the wait
  kEject,       // F10
  kCarrier,     // the caller hung up
  kTimeLimit,   // the caller's time ran out
  kErrorStop,   // a configuration or drop-file ERROR stop
  kRunError,    // a run-time error
  kSignal,      // SIGTERM, SIGINT, SIGQUIT, or SIGHUP with no line to lose
  kNoKeyboard,  // nobody to wait for: no keyboard and no caller
};

// The start of StartKit: the call's clock starts, and KORVEX_LOG opens if it is set.
void StartDoorLog();
// A LOGFILE line of the configuration (a later one wins).
void ConfigureDoorLog(std::string_view path);
// Opens the configured log unless KORVEX_LOG has its say; once the configuration is read, and
// before an error stop in it.
void OpenConfiguredDoorLog();
// The node every line names, once the command line and the drop file have said it.
void SetDoorLogNode(int node);

// What the start line names the board by: its BBSTYPE word and the drop file it reads, as the
// host path it is found under ("none" without one). Start-up and exit look them up in the
// configuration and the drop-file readers.
struct BoardNames {
  std::string_view type;
  std::string dropFile;
};

// The start line: board type, drop file, caller, line and speed. Once the port is open.
void LogDoorStart(const BoardNames& board);
// True once a start line is written.
bool DoorStartLogged();
// The start line of a run that ends before the call began (an error stop in the configuration
// or the drop file), with what is known of it; nothing once a start line is written.
void LogUnreadStart(const BoardNames& board);
// The RIP line, once start-up has settled the graphics mode: detected or not when `checked`,
// otherwise what made the check unnecessary.
void LogRipResult(bool checked);

// The caller's character set once the line has settled it: what it is, and for an automatic
// choice what the terminal told. Nothing for the door's own CP437, as before the choice existed.
void LogCharsetResult(const pc::CharsetDecision& decision);

// Says why the program is about to end (or, for kChat, why the last wait ended; a new wait
// forgets that).
void NoteDoorEnd(EndReason reason, std::string_view detail = {});
void NoteWaitStarted();

// The end line, from KitExit. `carrierGone`: the caller was gone when the end came. Gives the
// line's text (without the time, node and pid that start it in the log), written or not: the
// watchers are told it too.
std::string LogDoorEnd(bool carrierGone);

// Forgets everything (tests).
void ResetDoorLog();

}  // namespace korvex
