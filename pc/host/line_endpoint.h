// A line endpoint: what a COM port is wired to (pc/machine/wiring.h). The FOSSIL driver and the
// UART models reach the caller through the wired line (pc/machine/wired_line.h), which is one,
// and of it use only the two narrow halves, the bytes (LineBytes) and the modem's lines
// (ModemLines), and the open; an endpoint knows nothing of registers.
//
// Input and output are buffered. An endpoint makes no system call except at wait points
// (pc/host/idle.h), at Drain and when the output buffer is full.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// The bytes of a line, both ways, buffered.
class LineBytes {
 public:
  virtual ~LineBytes() = default;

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
};

// The modem's lines: what a UART reads into its MSR and sets from its LCR, divisor and MCR.
class ModemLines {
 public:
  virtual ~ModemLines() = default;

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
};

// A line as a port holds it: its bytes and its modem lines. What the line is and its life (the
// open, a hang-up, its files, its traffic, the caller's character set) are the wired line's
// (pc/machine/wired_line.h), which stands between every port and its endpoint.
class LineEndpoint : public LineBytes, public ModemLines {
 public:
  using ModemLines::ModemInputs;
};

}  // namespace pc
