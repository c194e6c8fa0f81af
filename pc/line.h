// What a COM port is wired to on this machine: a line endpoint. The FOSSIL driver and the UART
// models reach the caller only through this narrow interface; an endpoint knows nothing of
// registers.
//
// Wiring comes from KORVEX_COM1 .. KORVEX_COM4:
//   stdio            standard input and output
//   fd:N             an inherited socket, pipe or pty (raw bytes)
//   fd:N,telnet      the same, speaking telnet to the client
//   tcp:HOST:PORT    listen there and wait for one caller (loopback unless a host is named)
//   /dev/...         a serial device
//   none             nothing connected
// A port that is not named is wired to standard input and output when standard input is not a
// terminal; otherwise nothing is connected to it (no carrier).
//
// Input and output are buffered. Nothing here makes a system call except at wait points
// (pc/idle.h), at Drain and when the output buffer is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

constexpr int kComPorts = 4;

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

  // Line parameters. Only a serial device does anything with them.
  virtual void SetSpeed(uint32_t bitsPerSecond) = 0;
  // DTR: lowering it on a device hangs up the modem; ignored elsewhere.
  virtual void SetDtr(bool on) = 0;

  // What the endpoint is, for messages: "fd:5", "tcp:127.0.0.1:2323", "/dev/ttyUSB0".
  virtual std::string Describe() const = 0;
};

// The endpoint COM port `port` (1-4) is wired to, attaching it on first use (a listener waits
// for its caller here). Null when nothing is connected to the port.
LineEndpoint* ComLine(int port);

// Tests wire a port to an endpoint of their own (or null for nothing); the machine does not own
// it, and the wiring stays until the test changes it.
void SetComLineForTest(int port, LineEndpoint* endpoint);
// Forgets every test wiring and closes what the machine attached, so that the next ComLine reads
// KORVEX_COM1 .. KORVEX_COM4 again.
void ResetComLinesForTest();

// Detaches every endpoint the machine attached: flushes what is pending (within a bound) and
// closes what the machine opened, leaving DTR up on a device. Endpoints a test wired are left
// alone. Halt calls this last.
void CloseAllLines();

}  // namespace pc
