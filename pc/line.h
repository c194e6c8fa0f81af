// What a COM port is wired to on this machine: a line endpoint. The FOSSIL driver and the UART
// models reach the caller only through this narrow interface; an endpoint knows nothing of
// registers.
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
//
// Input and output are buffered. Nothing here makes a system call except at wait points
// (pc/idle.h), at Drain and when the output buffer is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/charset_choice.h"
#include "pc/host_files.h"

namespace pc {

constexpr int kComPorts = 4;

// Bytes that went each way through a line, as the program sent and took them.
struct LineTraffic {
  uint64_t sent = 0;
  uint64_t received = 0;
};

class LineEndpoint {
 public:
  virtual ~LineEndpoint() = default;

  // Bytes from the caller, from the input buffer.
  virtual bool ByteReady() const = 0;
  virtual uint8_t TakeByte() = 0;  // 0 when none is ready

  // Bytes to the caller, into the output buffer; flushed at wait points.
  virtual void Send(uint8_t byte) = 0;
  // True while the output buffer has room: a model's transmitter waits while it is full.
  virtual bool SendRoom() const = 0;
  // Send when there is room, in one call: false, and nothing sent, when there is none. A UART
  // hands on every byte this way; an endpoint that wraps another asks its inner one once.
  virtual bool TrySend(uint8_t byte) {
    if (!SendRoom()) return false;
    Send(byte);
    return true;
  }
  // True when nothing sent is still waiting to leave (an endpoint that sends at once always is).
  virtual bool OutputEmpty() const { return true; }
  // Sends what is buffered and waits, within a bound, until it has left; false when the line
  // is dead (the peer went away or stopped reading past the bound).
  virtual bool Drain() = 0;

  virtual void PurgeInput() = 0;
  virtual void PurgeOutput() = 0;

  // Carrier: the modem's DCD on a serial device, "the peer is still there" on everything else.
  virtual bool Carrier() const = 0;
  // Clear to send: the modem's CTS on a device; always true elsewhere.
  virtual bool ClearToSend() const = 0;
  // Both at once, as a UART reads them for its MSR: one call, where an endpoint that wraps
  // another would otherwise ask its inner one twice on every MSR read. An endpoint that
  // answers either of the two itself answers this one too.
  struct ModemInputs {
    bool clearToSend;
    bool carrier;
  };
  virtual ModemInputs ReadModemInputs() const { return {ClearToSend(), Carrier()}; }

  // Line parameters. Only a serial device does anything with them.
  virtual void SetSpeed(uint32_t bitsPerSecond) = 0;
  // DTR: lowering it on a device hangs up the modem; ignored elsewhere.
  virtual void SetDtr(bool on) = 0;

  // What the endpoint is, for messages: "fd:5", "tcp:127.0.0.1:2323", "/dev/ttyUSB0".
  virtual std::string Describe() const = 0;

  // The program starts using the port. False when the line cannot be used (the sysop has been
  // told why); the port then has nothing connected. Never waits.
  virtual bool Open() { return true; }
  // SIGHUP: the session is gone. True when the endpoint takes it as its caller's hang-up.
  virtual bool HangUp() { return false; }
  // True when `id` is the open file behind this line (standard input, say).
  virtual bool IsFile(const FileId&) const { return false; }
  // True when the sysop named the wiring (KORVEX_COMn was set).
  virtual bool Named() const { return true; }
  virtual LineTraffic Traffic() const { return {}; }

  // The caller's character set, from the door before it opens the port; an endpoint that
  // carries bytes untouched (a test's) keeps CP437.
  virtual void SetCharset(CharsetMode) {}
  // Makes an automatic choice now, with what the terminal has told so far; the character set
  // the line speaks from here on either way.
  virtual CharsetDecision SettleCharset() { return {}; }
};

// One wiring word, as read. Pure: the machine builds its endpoints from it.
struct Wiring {
  enum class Kind { kUnnamed, kNone, kStdio, kFd, kTcp, kConnect, kDevice, kMistake };
  Kind kind = Kind::kUnnamed;
  std::string word;     // as the sysop wrote it
  int fd = -1;          // kFd
  bool telnet = false;  // kFd, kConnect
  std::string host;     // kTcp: empty for loopback; kConnect: never empty
  std::string service;  // kTcp, kConnect: the port number
  std::string path;     // kDevice
  std::string mistake;  // kMistake: what is wrong with the word
};
Wiring ParseWiring(std::string_view word);

// KORVEX_CONSOLE, as read: nothing said (the terminal on standard input and output), "none" in
// any letter case (no terminal at all), or the name of a terminal to draw on.
struct ConsoleWiring {
  enum class Kind { kDefault, kNone, kTerminal };
  Kind kind = Kind::kDefault;
  std::string path;
};
ConsoleWiring ParseConsoleWiring(std::string_view word);
// The sysop's KORVEX_CONSOLE.
ConsoleWiring ConsoleWiringOfMachine();

// The endpoint COM port `port` (1-4) is wired to, built once from KORVEX_COM1 .. KORVEX_COM4 and
// not opened by asking. Null when nothing is connected to the port.
LineEndpoint* ComLine(int port);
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

// The board and the FOSSIL driver register here to be handed each port's endpoint, now and
// whenever a test wires a port anew.
using LineConnector = void (*)(int port, LineEndpoint* line);
void AddLineConnector(LineConnector connector);

// A BBS that hands its caller's socket over names the descriptor in its drop file or on the
// door's command line. Wires port `port` (1-4) to that inherited descriptor, raw, as fd:N does,
// unless the sysop named the port's wiring (KORVEX_COMn set, "none" too) or a test wired it:
// the sysop's word wins. Made before the port is opened; a descriptor the program was not
// started with (pc/inherited_fds.h) is reported when it is, like any wiring that cannot be used.
// True when the port was rewired.
bool WireInheritedLine(int port, int fd);

// Tests wire a port to an endpoint of their own (or null for nothing); the machine does not own
// it, and the wiring stays until the test changes it.
void SetComLineForTest(int port, LineEndpoint* endpoint);
// Forgets every test wiring and closes what the machine built, and reads KORVEX_COM1 ..
// KORVEX_COM4 anew.
void ResetComLinesForTest();

// Detaches every endpoint the machine built: flushes what is pending (within a bound) and
// closes what the machine opened, leaving DTR up on a device and every descriptor as it was
// found. Endpoints a test wired are left alone. Halt calls this last.
void CloseAllLines();

}  // namespace pc
