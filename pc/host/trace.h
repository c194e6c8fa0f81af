// The trace: what the machine does at its edges, one line per event, for a sysop whose modem,
// line or terminal misbehaves. KORVEX_TRACE names the kinds wanted, comma-separated, in any
// letter case:
//
//   port   every UART register access (port, register, value, direction) and every FOSSIL call
//          (function, AX and DX in and out)
//   keys   every key decoded from the sysop's terminal or standard input, every byte the kit
//          takes from the caller, and what the decoder drops
//   line   the lines' wiring, open, carrier changes, hang-up, drain and close, and the bytes
//          that went each way between two wait points
//
// Lines go to the door's log (pc/host/log.h) once it is open, else to standard error when that is
// safe (not the caller's line, not the sysop's screen), else they wait for the log, a few. A line
// that repeats the one before at once is counted instead of written again; the count follows
// when the next different line comes, or at the end.
//
// Off, it costs one test of a bool at each place: every caller tests traceOn before it builds
// a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct TraceSwitches {
  bool port = false;
  bool keys = false;
  bool line = false;
};
extern TraceSwitches traceOn;

// The switches KORVEX_TRACE's words give; the words it does not know are added to `unknown`.
TraceSwitches ParseTraceWords(std::string_view words, std::vector<std::string>& unknown);
// Reads KORVEX_TRACE (machine start, before the board is built); a word it does not know is
// reported to the sysop. The machine start flushes the trace (FlushTrace) at every end.
void StartTrace();
// Once the console is chosen: whether standard error may take the lines while there is no log.
// Lines traced before this wait for it.
void ChooseTraceOutput();

// Writes one line of the trace.
void Trace(std::string_view text);
// Writes the count of a line that was repeated and not yet written.
void FlushTrace();

// One key: `from` is "local" or "caller"; an extended key is its scan code.
void TraceKey(std::string_view from, uint8_t code, bool extended);

// Two and four upper-case hex digits.
std::string Hex(uint8_t value);
std::string Hex(uint16_t value);

// Tests: the given switches, nothing repeated or waiting, and the lines to the log writer only.
void ResetTraceForTest(TraceSwitches on = {});

}  // namespace pc
