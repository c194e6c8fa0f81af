// Telnet on a caller's line, as a pure filter: no descriptors, no clock. The line feeds it the
// bytes it read and sends what it hands back.
//
// We want the client in character mode with the door doing the echo, 8-bit clean both ways:
// the greeting offers ECHO, SUPPRESS-GO-AHEAD and BINARY, asks the client for BINARY and
// SUPPRESS-GO-AHEAD, and turns LINEMODE down. Out of the input go every command and every
// subnegotiation; an Enter that arrives as CR NUL or CR LF reads as one CR. On output only IAC
// needs care: it is sent twice.
//
// The client's terminal type (TERMINAL-TYPE) is asked for only when the line wants it: then
// DO TERMINAL-TYPE goes out after the greeting, and a client that agrees is sent SEND and
// answers IS with the name. Without that call the greeting and every answer are as they always
// were, and an offer of the option is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/codec/line_filter.h"

namespace pc {

namespace telnet {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptBinary = 0;
constexpr uint8_t kOptEcho = 1;
constexpr uint8_t kOptSuppressGoAhead = 3;
constexpr uint8_t kOptTerminalType = 24;
constexpr uint8_t kOptLinemode = 34;

// TERMINAL-TYPE's subnegotiation: the client sends IS and its name when we send SEND.
constexpr uint8_t kTerminalTypeIs = 0;
constexpr uint8_t kTerminalTypeSend = 1;
// Names are at most 40 characters; a longer one is cut there.
constexpr size_t kMaxTerminalTypeName = 40;
}  // namespace telnet

class TelnetFilter : public LineFilter {
 public:
  TelnetFilter();

  // The negotiation to send when the connection starts.
  std::string Greeting();

  // Takes bytes read from the client: the caller's data is appended to `data`, answers to the
  // client's requests to `replies`.
  void Input(std::string_view bytes, std::string& data, std::string& replies);

  // Bytes to send for the caller's data.
  static void Encode(uint8_t byte, std::string& out);

  // As a filter on the line: the caller's data goes up, IAC is doubled on the way down.
  void Input(std::string_view bytes, uint64_t, std::string& up, std::string& replies) override {
    Input(bytes, up, replies);
  }
  void Output(uint8_t byte, std::string& out) override { Encode(byte, out); }
  size_t MostOutput() const override { return 2; }

  // The request for the client's terminal type, to send after the greeting.
  std::string AskTerminalType();
  enum class TerminalTypeState : uint8_t {
    kNotAsked,
    kWaiting,  // asked; the client has not said its name (nor refused) yet
    kRefused,  // the client will not tell
    kKnown,    // TerminalType() holds the name
  };
  TerminalTypeState terminalTypeState() const { return terminalTypeState_; }
  // The name the client gave, printable ASCII (any other byte shows as '?'), at most
  // kMaxTerminalTypeName characters; empty until it is known.
  const std::string& TerminalType() const { return terminalType_; }

  // What has been agreed so far, for tests and messages.
  bool WeDo(uint8_t option) const { return us_[option] == State::kOn; }
  bool TheyDo(uint8_t option) const { return them_[option] == State::kOn; }

 private:
  enum class Parse : uint8_t { kData, kCr, kIac, kOption, kSub, kSubIac };
  enum class State : uint8_t { kOff, kAsked, kOn };

  bool Accepts(uint8_t option) const;
  void Negotiate(uint8_t verb, uint8_t option, std::string& replies);
  void Subnegotiation();
  static void TurnOn(State& state, bool supported, uint8_t agree, uint8_t refuse, uint8_t option,
                     std::string& replies);
  static void TurnOff(State& state, uint8_t confirm, uint8_t option, std::string& replies);

  Parse parse_ = Parse::kData;
  uint8_t verb_ = 0;
  // Options on our side (what we WILL) and on the client's (what they WILL).
  std::array<State, 256> us_{};
  std::array<State, 256> them_{};
  // The subnegotiation being read, without its IAC SB and IAC SE; only as much of it as any
  // subnegotiation we read can need.
  std::string sub_;
  TerminalTypeState terminalTypeState_ = TerminalTypeState::kNotAsked;
  std::string terminalType_;
};

}  // namespace pc
