#include "pc/telnet.h"

namespace pc {

using namespace telnet;

namespace {

bool WeOffer(uint8_t option) {
  return option == kOptBinary || option == kOptEcho || option == kOptSuppressGoAhead;
}
bool WeAccept(uint8_t option) {
  return option == kOptBinary || option == kOptSuppressGoAhead;
}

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
    case kWill:
      TurnOn(them_[option], WeAccept(option), kDo, kDont, option, replies);
      break;
    case kWont:
      TurnOff(them_[option], kDont, option, replies);
      break;
  }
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
        if (b == kIac) parse_ = Parse::kSubIac;
        break;
      case Parse::kSubIac:
        // IAC IAC is a data byte inside the subnegotiation; anything but SE there is a broken
        // client, and the subnegotiation is taken as ended.
        parse_ = b == kIac ? Parse::kSub : Parse::kData;
        break;
    }
  }
}

}  // namespace pc
