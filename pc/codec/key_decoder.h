// Turns the bytes a host terminal sends into PC key codes: printable bytes and controls as they
// are, Enter as 0Dh, Backspace and Delete-as-Backspace as 08h, a lone Escape as 1Bh, function and
// cursor keys in the encodings of xterm, VT220, the Linux console, rxvt, screen and tmux as 0 +
// scan code, and UTF-8 characters as their code page 437 byte where there is one. A sequence
// it does not know, and a character the code page lacks, are dropped rather than typed as
// stray bytes.
//
// The decoder is pure: bytes in, key codes out. A lone ESC is settled by a timer, as terminal
// multiplexers do: the owner calls Timeout() when no further byte came within kEscapeTimeoutMs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/codec/cp437.h"
#include "pc/codec/scan_code.h"

namespace pc {

constexpr int kEscapeTimeoutMs = 25;

struct KeyCode {
  bool extended = false;  // 0 + code
  uint8_t code = 0;
  bool operator==(const KeyCode&) const = default;
};

class KeyDecoder {
 public:
  // Feeds one byte; completed keys are appended to out.
  void Feed(uint8_t byte, std::vector<KeyCode>& out);
  // No byte came for kEscapeTimeoutMs: what is pending is settled (a lone ESC becomes 1Bh; the
  // start of a sequence or of a UTF-8 character that never finished is dropped).
  void Timeout(std::vector<KeyCode>& out);
  // True while bytes are held waiting for the rest of a sequence.
  bool Pending() const { return !pending_.empty(); }
  // What was dropped since the last call: whole sequences it does not know, and characters the
  // code page lacks, as their bytes. A few are kept, for the trace.
  std::vector<std::string> TakeDropped();

 private:
  void Settle(std::vector<KeyCode>& out);
  void Dropped(std::string_view bytes);
  std::string pending_;
  std::vector<std::string> dropped_;
  // The last byte was a CR: a LF right after it is the same Enter.
  bool afterCr_ = false;
};

}  // namespace pc
