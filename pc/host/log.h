// The machine's log writer: one line per event, appended to one file that several nodes may
// share. Each line goes out in one write(2) on a descriptor opened with O_APPEND, so lines of
// different processes never mix; each starts with the local time (ISO 8601, milliseconds and
// offset), the node number and the process id:
//
//   2026-05-01T14:03:22.123+02:00 node 1 pid 4242 <text>
//
// Lines written before the log is opened (a warning at machine start, say) are kept, a few, and
// go out when it opens. The text is written as a terminal that tails the log may show it:
// printable UTF-8 as it is, and every other byte (C0 controls, DEL, bytes that are no UTF-8, C1
// controls raw or in UTF-8) as \xHH, so one call is one line and no byte of it is a command to
// the terminal. The writer never waits: a log on a FIFO whose reader stalls loses lines instead;
// a log that fails otherwise (a full disk) is told to the sysop once, and the part of a line a
// full disk took is ended as a line. A log moved away or removed (logrotate) is followed: the
// lines go to the file the name names then, looked at once a second, made anew when there is none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Opens (creating it if need be) the log file for appending, run as root under the link rules
// of pc/host/guarded_open.h. False, with the reason in `error`, when it cannot be opened; the
// program goes on without it.
bool OpenLog(const std::string& path, std::string& error);
bool LogOpen();
// Closes the log and forgets the lines still waiting for one.
void CloseLog();

// The node number every line names (1 until it is set). A line kept before it was ever set
// names the node set by the time the log opens.
void SetLogNode(int node);

// A message of the machine's own for the sysop (a wiring or console warning): one line on the
// local screen, in the log, and on standard error when that is safe (pc/host/sysop.h), there
// written as in the log (control bytes as \xHH). Nothing of it ever reaches a caller.
void TellSysop(std::string_view text);

// Writes one line: the prefix, then `text`.
void LogLine(std::string_view text);
// Runs before every line is written or kept: the trace writes the count of a line it has been
// repeating, so that the count comes before the next line of anyone.
using BeforeLogLine = void (*)();
void SetBeforeLogLine(BeforeLogLine hook);

// The line LogLine would write for `text` now, line end included (the trace writes it to standard
// error when there is no log).
std::string LogLineText(std::string_view text);

// The prefix of a line for a given moment, for tests: local time, node, process id, and a blank.
std::string LogPrefix(int64_t epochMs, int node, long pid);

}  // namespace pc
