// The wiring of the machine's COM ports: which line (pc/machine/wired_line.h) each port is wired
// to, built by the machine from the sysop's words (pc/machine/wiring_word.h).
//
// Wiring comes from KORVEX_COM1 .. KORVEX_COM4, read once when the machine is built, and the
// words are taken without regard to letter case (a device path keeps its case):
//   stdio            standard input and output
//   fd:N             an inherited socket, pipe or pty (raw bytes)
//   fd:N,telnet      the same, speaking telnet to the client
//   tcp:HOST:PORT    listen there and wait for one caller (loopback unless a host is named)
//   connect:HOST:PORT  connect to a BBS that listens for its door there (raw bytes)
//   connect:HOST:PORT,telnet  the same, speaking telnet to it
//   /dev/...         a serial device
//   none             nothing connected
// A port that is not named is wired to standard input and output when standard input is not a
// terminal; otherwise nothing is connected to it (no carrier).
//
// Each wired port's endpoint is built once, then handed to its UART and to the FOSSIL driver. It
// is opened when the program first uses the port, and only then does it take its descriptors
// over: non-blocking, raw mode on a terminal, standard input taken away from the keyboard. A
// wiring that cannot be used is reported at that moment, on the local screen, in the log and
// on standard error when that is safe: among them a descriptor the program was not started
// with, and one that is no line (FdLine's WhyNotALine).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/codec/charset_choice.h"
#include "pc/host/host_files.h"
#include "pc/machine/wired_line.h"

namespace pc {

constexpr int kComPorts = 4;

// The line COM port `port` (1-4) is wired to, built once from KORVEX_COM1 .. KORVEX_COM4 and
// not opened by asking. Null when nothing is connected to the port.
WiredLine* ComLine(int port);
// What the port's line is, for the log: its Describe, or "none".
std::string ComLineName(int port);
// True when `id` is the open file behind one of the wired lines, opened or not. With
// `namedOnly`, only ports the sysop named count: a port left unnamed takes standard input
// only once it is opened, and until then standard input stays the keyboard.
bool IsLineFile(const FileId& id, bool namedOnly = false);

// The caller's character set on port `port` (1-4), before the port is opened: CP437 (what
// every line speaks unless told), UTF-8, or chosen when the line opens from what the terminal
// answers. SettleLineCharset makes that choice once the door has waited for the terminal's
// answers anyway, and tells what the line speaks and why.
void SetLineCharset(int port, CharsetMode mode);
CharsetDecision SettleLineCharset(int port);

// The board and the FOSSIL driver register here to be handed each port's line, now and
// whenever a test wires a port anew.
using LineConnector = void (*)(int port, WiredLine* line);
void AddLineConnector(LineConnector connector);

// A BBS that hands its caller's socket over names the descriptor in its drop file or on the
// door's command line. Wires port `port` (1-4) to that inherited descriptor, raw, as fd:N does,
// unless the sysop named the port's wiring (KORVEX_COMn set, "none" too) or a test wired it:
// the sysop's word wins. Made before the port is opened; a descriptor the program was not
// started with (pc/host/inherited_fds.h) is reported when it is, like any wiring that cannot be
// used. True when the port was rewired.
bool WireInheritedLine(int port, int fd);

// A program that has no caller at all (setdisc, viewdisc): every port is wired to nothing, the
// ones KORVEX_COMn names and the ones wired to standard input and output only because it is not
// a terminal, so that no file counts as a caller's and the sysop's messages may go to standard
// error. Made before any port is opened. (The door keeps its wiring even in a local run: a BBS
// may still have its caller on the door's standard input and output.)
void UnwireAllPorts();

// Tests wire a port to an endpoint of their own (or null for nothing), through a wired line the
// machine makes for it, named by the sysop unless `named` says not; the machine does not own the
// endpoint, and the wiring stays until the test changes it.
void SetComLineForTest(int port, LineEndpoint* endpoint, bool named = true);
// Forgets every test wiring and closes what the machine built, and reads KORVEX_COM1 ..
// KORVEX_COM4 anew.
void ResetComLinesForTest();

// Detaches every endpoint the machine built: flushes what is pending (within a bound) and
// closes what the machine opened, leaving DTR up on a device and every descriptor as it was
// found. Endpoints a test wired are left alone. Halt calls this last.
void CloseAllLines();

}  // namespace pc
