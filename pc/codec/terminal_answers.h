// The answers a caller's terminal sends by itself, cut out of what the caller sends so that the
// door never reads them as keys: a cursor position report (ESC [ row ; column R) and a device
// attributes answer (ESC [ ? 62 ; 22 c). Whenever they come: the answer to the door's own
// cursor probe, a slow terminal's late one, a second one, or one a terminal sends unasked.
//
// An ESC from the caller may be the start of one, so it is held, with what follows it as long
// as that can still be an answer, for at most kHoldMs after the ESC came; then it is given out
// as the caller's key. Anything else that starts with ESC (an arrow key, the ESC[0n of a
// status report) is given out the moment it is plainly no answer, in its order.
//
// Pure: no descriptors, no clock; the line passes the time in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class TerminalAnswers {
 public:
  static constexpr uint32_t kHoldMs = 100;
  // The most bytes ever held: longer than this, what began with ESC is no answer. A device
  // attributes answer lists its features; the longest terminals send are well within it.
  static constexpr size_t kMostHeld = 64;

  // The caller's bytes; what is not an answer (or the start of one) is appended to `out`.
  void Input(std::string_view bytes, uint64_t nowMs, std::string& out);
  // Milliseconds until Due gives out what is held; -1 when nothing is.
  int MsUntilDue(uint64_t nowMs) const;
  // Gives out what was held for kHoldMs, as the caller's bytes.
  void Due(uint64_t nowMs, std::string& out);
  // Forgets what is held (the line's input is purged).
  void Drop();
  size_t Held() const { return held_.size(); }

  // The cursor reports cut out so far, and the column of the first (1-based; 0 for none).
  int reports() const { return reports_; }
  int firstColumn() const { return firstColumn_; }
  // Device attributes answers cut out so far.
  int attributeAnswers() const { return attributeAnswers_; }

 private:
  enum class State : uint8_t { kNone, kEsc, kBracket, kRow, kColumn, kAttributes };
  void Take(char c, uint64_t nowMs, std::string& out);
  void GiveHeld(std::string& out);

  State state_ = State::kNone;
  std::string held_;
  uint64_t heldSinceMs_ = 0;
  size_t digits_ = 0;  // of the number being read
  int column_ = 0;
  int reports_ = 0;
  int firstColumn_ = 0;
  int attributeAnswers_ = 0;
};

}  // namespace pc
