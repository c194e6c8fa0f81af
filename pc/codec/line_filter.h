// A filter on a caller's line: one layer of what the line speaks between the wire and the door
// (telnet, the caller's character set). A line stacks its filters in a list, the first next to
// the wire: the caller's bytes go up through them in that order, the door's bytes down in the
// other. Pure: no descriptors, no clock; the line passes the time in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class LineFilter {
 public:
  virtual ~LineFilter() = default;

  // Bytes from the wire's side: what goes on up to the door is appended to `up`, what must go
  // back to the caller (answers to a negotiation) to `replies`, which the line sends down
  // through the filters under this one.
  virtual void Input(std::string_view bytes, uint64_t nowMs, std::string& up,
                     std::string& replies) = 0;
  // The bytes to send on down to the wire for one byte from above.
  virtual void Output(uint8_t byte, std::string& out) = 0;
  // The most bytes Output ever makes of one byte; the same for the filter's life.
  virtual size_t MostOutput() const = 0;

  // Bytes held back: Input gives out at most that many more than it is handed, and Due at most
  // that many.
  virtual size_t Held() const { return 0; }
  // Milliseconds until Due has something to do; -1 for never.
  virtual int MsUntilDue(uint64_t) const { return -1; }
  // Gives out, going up, what was held past its time.
  virtual void Due(uint64_t, std::string&) {}
  // Forgets what is held (the line's input is purged).
  virtual void DropHeld() {}
};

}  // namespace pc
