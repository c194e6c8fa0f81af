#include "pc/codec/terminal_answers.h"

namespace pc {

namespace {

constexpr char kEsc = '\x1b';
// Longer numbers than this are no report a terminal makes.
constexpr size_t kMostDigits = 5;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

void TerminalAnswers::Input(std::string_view bytes, uint64_t nowMs, std::string& out) {
  for (char c : bytes)
    Take(c, nowMs, out);
}

void TerminalAnswers::GiveHeld(std::string& out) {
  out += held_;
  held_.clear();
  state_ = State::kNone;
}

void TerminalAnswers::Take(char c, uint64_t nowMs, std::string& out) {
  if (state_ == State::kNone) {
    if (c != kEsc) {
      out += c;
      return;
    }
    held_.assign(1, c);
    heldSinceMs_ = nowMs;
    state_ = State::kEsc;
    return;
  }
  bool goesOn = false;
  bool ends = false;
  switch (state_) {
    case State::kEsc:
      goesOn = c == '[';
      if (goesOn) state_ = State::kBracket;
      break;
    case State::kBracket:
      if (c == '?') {
        goesOn = true;
        state_ = State::kAttributes;
      } else if (IsDigit(c)) {
        goesOn = true;
        digits_ = 1;
        state_ = State::kRow;
      } else if (c == ';') {  // an empty row number, which counts as 1
        goesOn = true;
        digits_ = 0;
        column_ = 0;
        state_ = State::kColumn;
      }
      break;
    case State::kRow:
      if (IsDigit(c)) {
        goesOn = ++digits_ <= kMostDigits;
      } else if (c == ';') {
        goesOn = true;
        digits_ = 0;
        column_ = 0;
        state_ = State::kColumn;
      }
      break;
    case State::kColumn:
      if (IsDigit(c)) {
        goesOn = ++digits_ <= kMostDigits;
        column_ = column_ * 10 + (c - '0');
      } else if (c == 'R') {
        ends = true;
        ++reports_;
        if (firstColumn_ == 0) firstColumn_ = digits_ == 0 ? 1 : column_;
      }
      break;
    case State::kAttributes:
      if (IsDigit(c) || c == ';') {
        goesOn = true;
      } else if (c == 'c') {
        ends = true;
        ++attributeAnswers_;
      }
      break;
    default:
      break;
  }
  if (ends) {
    held_.clear();
    state_ = State::kNone;
    return;
  }
  if (goesOn && held_.size() < kMostHeld) {
    held_ += c;
    return;
  }
  // No answer after all: what was held is the caller's, and this byte starts afresh (it may be
  // the ESC of an answer itself).
  GiveHeld(out);
  Take(c, nowMs, out);
}

int TerminalAnswers::MsUntilDue(uint64_t nowMs) const {
  if (held_.empty()) return -1;
  const uint64_t due = heldSinceMs_ + kHoldMs;
  return due > nowMs ? static_cast<int>(due - nowMs) : 0;
}

void TerminalAnswers::Due(uint64_t nowMs, std::string& out) {
  if (MsUntilDue(nowMs) == 0) GiveHeld(out);
}

void TerminalAnswers::Drop() {
  held_.clear();
  state_ = State::kNone;
}

}  // namespace pc
