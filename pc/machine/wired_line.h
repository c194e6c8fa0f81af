// One COM port's wiring as the machine builds it: made once from its wiring word, and opened
// when the program first uses the port. Until then it takes nothing over; opening it makes the
// real endpoint (a line on inherited descriptors, a serial device, a telnet listener) or tells
// the sysop why the wiring cannot be used.
//
// A listener answers like a modem that has picked up already: the caller's carrier shows from
// the moment the port is opened, what the program sends meanwhile is kept, and the first wait
// point after the open waits there (signals and the sysop's Ctrl-C still end it) until the
// caller has connected. So no register access and no driver call ever waits for a caller, and
// the wait comes where the program first gives time away, just after it opened its port.
//
// A port that connects out (connect:HOST:PORT) behaves the same way: the connection is begun at
// the open, and the first wait point after it waits (bounded, signals still acted on) until it
// is made. Refused or not made in time, the sysop is told why and the port has no carrier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/codec/charset_choice.h"
#include "pc/host/host_files.h"
#include "pc/host/idle.h"
#include "pc/host/line_endpoint.h"
#include "pc/machine/wiring_word.h"

namespace pc {

class FdLine;
class TcpConnector;
class TcpListener;

// Bytes that went each way through a line, as the program sent and took them; what is kept for
// a caller still to come counts once it goes to them.
struct LineTraffic {
  uint64_t sent = 0;
  uint64_t received = 0;
};

// The port's side of its wiring: its bytes and modem lines pass on to the endpoint, and what the
// line is and its life are answered here.
class WiredLine final : public LineEndpoint {
 public:
  // `named`: the sysop wrote the wiring (a port left unnamed may be wired to standard input
  // and output by default).
  WiredLine(int port, Wiring wiring, bool named);
  // A test's own endpoint, not owned: its bytes pass on untouched (CP437) and it has no files.
  WiredLine(int port, LineEndpoint* testEndpoint, bool named);
  ~WiredLine() override;
  WiredLine(const WiredLine&) = delete;
  WiredLine& operator=(const WiredLine&) = delete;

  bool IsStdio() const { return wiring_.kind == Wiring::Kind::kStdio; }
  // A port the sysop named shares this line (standard input and output for several ports).
  void NameIt() { named_ = true; }
  // True when the sysop named the wiring (KORVEX_COMn was set).
  bool Named() const { return named_; }

  // The program starts using the port. False when the line cannot be used (the sysop has been
  // told why); the port then has nothing connected. Never waits.
  bool Open();
  // SIGHUP: the session is gone. True when the line takes it as its caller's hang-up.
  bool HangUp();
  // True when `id` is the open file behind this line (standard input, say).
  bool IsFile(const FileId& id) const;
  LineTraffic Traffic() const { return traffic_; }
  // What the line is, for messages: "fd:5", "tcp:127.0.0.1:2323", "/dev/ttyUSB0".
  std::string Describe() const;

  // The caller's character set, from the door before it opens the port.
  void SetCharset(CharsetMode mode);
  // Makes an automatic choice now, with what the terminal has told so far; the character set
  // the line speaks from here on either way.
  CharsetDecision SettleCharset();

  bool ByteReady() const override { return endpoint_ != nullptr && endpoint_->ByteReady(); }
  uint8_t TakeByte() override;
  void Send(uint8_t byte) override;
  bool SendRoom() const override;
  bool TrySend(uint8_t byte) override;
  bool OutputEmpty() const override;
  bool Drain() override;
  void PurgeInput() override;
  void PurgeOutput() override;
  bool Carrier() const override;
  bool ClearToSend() const override;
  ModemInputs ReadModemInputs() const override;
  void SetSpeed(uint32_t bitsPerSecond) override;
  void SetDtr(bool on) override;

 private:
  class Answer;
  class TrafficTrace;

  bool OpenEndpoint();
  bool Fail(const std::string& why);
  // A listener still without its caller, or a connection still being made.
  bool Waiting() const {
    return (listener_ != nullptr || connector_ != nullptr) && endpoint_ == nullptr && !hungUp_ &&
           !failed_;
  }
  // Waits for the listener's caller or the connection; runs at the first wait point after the
  // open.
  void AnswerCall();
  // The endpoint is made: it gets the caller's character set, and the bytes go to it.
  void Made(std::unique_ptr<FdLine> line);
  // The carrier as the program sees it, told to the line trace when it changed.
  bool SeenCarrier(bool carrier) const;
  void TraceCarrier(bool carrier) const;

  int port_;
  Wiring wiring_;
  bool named_;
  std::vector<FileId> files_;
  bool opened_ = false;
  bool failed_ = false;
  bool hungUp_ = false;
  bool answering_ = false;
  std::unique_ptr<FdLine> line_;      // the endpoint this line made
  LineEndpoint* endpoint_ = nullptr;  // where the bytes go: line_, or a test's endpoint
  LineEndpoint* test_ = nullptr;      // a test's endpoint, taken at the open
  std::unique_ptr<TcpListener> listener_;
  std::unique_ptr<TcpConnector> connector_;
  std::string where_;  // the listener's address, or the one connected to
  std::string early_;  // what was sent before the listener's caller came
  CharsetMode charset_ = CharsetMode::kCp437;
  std::unique_ptr<Answer> answer_;
  LineTraffic traffic_;
  // The line trace: the carrier last seen, and the bytes each way between two wait points.
  mutable int tracedCarrier_ = -1;
  std::unique_ptr<TrafficTrace> trafficTrace_;
};

}  // namespace pc
