#include "pc/codec/telnet.h"

namespace pc {

using namespace telnet;

namespace {

bool WeOffer(uint8_t option) {
  return option == kOptBinary || option == kOptEcho || option == kOptSuppressGoAhead;
}
// The option byte, IS and the name: more than that is no subnegotiation we read.
constexpr size_t kSubKept = 2 + kMaxTerminalTypeName;

void Command(uint8_t verb, uint8_t option, std::string& out) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

TelnetFilter::TelnetFilter() {
  us_.fill(State::kOff);
  them_.fill(State::kOff);
}

std::string TelnetFilter::Greeting() {
  std::string out;
  for (uint8_t option : {kOptEcho, kOptSuppressGoAhead, kOptBinary}) {
    Command(kWill, option, out);
    us_[option] = State::kAsked;
  }
  for (uint8_t option : {kOptSuppressGoAhead, kOptBinary}) {
    Command(kDo, option, out);
    them_[option] = State::kAsked;
  }
  // Some clients start in their own line mode; say plainly that we want none of it.
  Command(kDont, kOptLinemode, out);
  return out;
}

std::string TelnetFilter::AskTerminalType() {
  std::string out;
  Command(kDo, kOptTerminalType, out);
  them_[kOptTerminalType] = State::kAsked;
  terminalTypeState_ = TerminalTypeState::kWaiting;
  return out;
}

bool TelnetFilter::Accepts(uint8_t option) const {
  if (option == kOptTerminalType) return terminalTypeState_ != TerminalTypeState::kNotAsked;
  return option == kOptBinary || option == kOptSuppressGoAhead;
}

void TelnetFilter::Encode(uint8_t byte, std::string& out) {
  out += static_cast<char>(byte);
  if (byte == kIac) out += static_cast<char>(kIac);
}

// Answers only what changes an option's state, so two ends can never keep answering each other.
void TelnetFilter::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
  switch (verb) {
    case kDo:
      TurnOn(us_[option], WeOffer(option), kWill, kWont, option, replies);
      break;
    case kDont:
      TurnOff(us_[option], kWont, option, replies);
      break;
    case kWill: {
      const bool wasOn = them_[option] == State::kOn;
      TurnOn(them_[option], Accepts(option), kDo, kDont, option, replies);
      // Agreed (or offered again after a refusal): now the client may be asked for the name.
      if (option == kOptTerminalType && !wasOn && them_[option] == State::kOn &&
          terminalTypeState_ != TerminalTypeState::kKnown) {
        terminalTypeState_ = TerminalTypeState::kWaiting;
        replies += static_cast<char>(kIac);
        replies += static_cast<char>(kSb);
        replies += static_cast<char>(kOptTerminalType);
        replies += static_cast<char>(kTerminalTypeSend);
        replies += static_cast<char>(kIac);
        replies += static_cast<char>(kSe);
      }
      break;
    }
    case kWont:
      TurnOff(them_[option], kDont, option, replies);
      if (option == kOptTerminalType && terminalTypeState_ == TerminalTypeState::kWaiting)
        terminalTypeState_ = TerminalTypeState::kRefused;
      break;
  }
}

// A whole subnegotiation has come. Only the first answer to our SEND counts: a client that
// goes on to name other types of its own accord changes nothing.
void TelnetFilter::Subnegotiation() {
  if (sub_.size() < 2 || static_cast<uint8_t>(sub_[0]) != kOptTerminalType ||
      static_cast<uint8_t>(sub_[1]) != kTerminalTypeIs ||
      terminalTypeState_ != TerminalTypeState::kWaiting)
    return;
  // The name ends up in messages and the log; nothing in it may act on a terminal.
  terminalType_.clear();
  for (char c : std::string_view(sub_).substr(2, kMaxTerminalTypeName))
    terminalType_ += c >= 0x20 && c < 0x7F ? c : '?';
  terminalTypeState_ = TerminalTypeState::kKnown;
}

// The other end wants an option on: refused when we do not support it, agreed otherwise, and
// answered unless it only agrees to what we asked for.
void TelnetFilter::TurnOn(State& state, bool supported, uint8_t agree, uint8_t refuse,
                          uint8_t option, std::string& replies) {
  if (!supported) {
    Command(refuse, option, replies);
    return;
  }
  if (state == State::kOff) Command(agree, option, replies);
  state = State::kOn;
}

// The other end wants an option off: always granted, and confirmed when it was on.
void TelnetFilter::TurnOff(State& state, uint8_t confirm, uint8_t option, std::string& replies) {
  if (state == State::kOn) Command(confirm, option, replies);
  state = State::kOff;
}

void TelnetFilter::Input(std::string_view bytes, std::string& data, std::string& replies) {
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    switch (parse_) {
      case Parse::kCr:
        parse_ = Parse::kData;
        // Enter comes as CR NUL or CR LF from a client in NVT mode; the door wants one CR.
        if (b == 0 || b == '\n') break;
        [[fallthrough]];
      case Parse::kData:
        if (b == kIac) {
          parse_ = Parse::kIac;
        } else {
          data += c;
          if (b == '\r') parse_ = Parse::kCr;
        }
        break;
      case Parse::kIac:
        if (b == kIac) {
          data += c;
          parse_ = Parse::kData;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          verb_ = b;
          parse_ = Parse::kOption;
        } else if (b == kSb) {
          sub_.clear();
          parse_ = Parse::kSub;
        } else {
          parse_ = Parse::kData;  // NOP, GA, AYT and the like carry nothing for the door
        }
        break;
      case Parse::kOption:
        Negotiate(verb_, b, replies);
        parse_ = Parse::kData;
        break;
      case Parse::kSub:
        if (b == kIac)
          parse_ = Parse::kSubIac;
        else if (sub_.size() < kSubKept)
          sub_ += c;
        break;
      case Parse::kSubIac:
        // IAC IAC is a data byte inside the subnegotiation; anything but SE there is a broken
        // client, and the subnegotiation is taken as ended, its contents unread.
        if (b == kIac) {
          if (sub_.size() < kSubKept) sub_ += c;
          parse_ = Parse::kSub;
        } else {
          if (b == kSe) Subnegotiation();
          parse_ = Parse::kData;
        }
        break;
    }
  }
}

}  // namespace pc
