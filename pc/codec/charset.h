// The caller's character set, as a pure filter on top of the line: no descriptors, no clock.
// The line hands it the CP437 bytes the door sends and the bytes the caller typed, and sends or
// delivers what it gives back.
//
// ANSI-BBS terminals (SyncTERM, NetRunner) home the cursor on ESC[2J and VT-style terminals
// (PuTTY, xterm, VTE, xterm.js) do not, so in either character set every ESC[2J is followed
// by ESC[H; for the first kind that changes nothing.
//
// Otherwise CP437 is the door's own character set and passes both ways untouched. For a
// caller whose terminal speaks UTF-8:
// - out, bytes 80h-FFh become their characters from the code page's standard table in UTF-8;
//   bytes below 20h and 7Fh stay as they are, because the door sends them as controls (CR, LF,
//   BEL, ESC), not as the glyphs the PC screen draws for them.
// - in, a UTF-8 character becomes its CP437 byte and is dropped when the code page has none.
//   Bytes that are not UTF-8 (a CP437 terminal typing an accented letter) are taken as the
//   CP437 bytes they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

enum class Charset : uint8_t { kCp437, kUtf8 };

class CharsetFilter {
 public:
  // The most bytes one CP437 byte can become on the way out: a character of three bytes, or
  // the J that ends ESC[2J with the ESC[H after it.
  static constexpr size_t kMaxEncodedPerByte = 4;

  explicit CharsetFilter(Charset charset = Charset::kCp437) : charset_(charset) {}

  Charset charset() const { return charset_; }
  // Takes effect from the next byte. Input bytes held for an unfinished character are given
  // out as they are with the next input or Flush.
  void SetCharset(Charset charset) { charset_ = charset; }

  // The bytes to send for one CP437 byte, or for a run of them, appended to `out`. ESC[2J is
  // watched for across calls.
  void Encode(uint8_t byte, std::string& out);
  void Encode(std::string_view cp437, std::string& out);

  // Takes bytes read from the caller; the CP437 bytes are appended to `out`. The start of a
  // character whose rest has not come yet is held for the next call.
  void Input(std::string_view bytes, std::string& out);
  // True while bytes are held for the rest of a character.
  bool Pending() const { return heldSize_ != 0; }
  size_t Held() const { return heldSize_; }
  // No more came: the held bytes are taken as CP437 as they are.
  void Flush(std::string& out);

 private:
  void Take(uint8_t byte, std::string& out);
  void GiveHeld(std::string& out);

  Charset charset_;
  // How much of ESC [ 2 J the output has just sent.
  uint8_t clearMatched_ = 0;
  // The start of a UTF-8 character from the caller.
  uint8_t held_[4] = {};
  uint8_t heldSize_ = 0;
};

}  // namespace pc
