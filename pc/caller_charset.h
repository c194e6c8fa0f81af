// The caller's character set on a line: the filter on top of telnet, and for an automatic
// choice what the terminal answers while the door starts. No descriptors; the line passes the
// time in.
//
// With a character set named by the sysop the filter is all there is. An automatic choice
// starts CP437 and listens: the line sends the cursor probe when it opens (and, speaking
// telnet, asks for the terminal type), the probe's report is cut out of what the caller sends
// so that it never reads as keys, and Settle makes the choice once, when the door's start-up
// has waited for its RIP answer anyway. The report may come late: until kReportWindowMs after
// the probe one report is still cut out, and the start of one is held back a moment for its
// rest.
//
// Bytes held back (the start of a report, the start of a UTF-8 character) are given out as
// they are once nothing more came for kQuietMs, so a caller typing a CP437 byte that happens to
// start a UTF-8 character is not kept waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/charset.h"
#include "pc/charset_choice.h"
#include "pc/telnet.h"

namespace pc {

class CallerCharset {
 public:
  static constexpr uint32_t kQuietMs = 100;
  static constexpr uint32_t kReportWindowMs = 3000;
  // The most bytes ever held back: the start of a report (ESC [, two numbers of five digits and
  // the ';' between them) and the start of a character.
  static constexpr size_t kMostHeld = 16;

  // The sysop's choice, when the line opens; an automatic choice starts listening now.
  void Start(CharsetMode mode, uint64_t nowMs);
  CharsetMode mode() const { return mode_; }
  // True while the line must pass its bytes through here: anything but the door's own CP437.
  bool Active() const { return mode_ != CharsetMode::kCp437; }

  // The bytes to send for one CP437 byte from the door.
  void Encode(uint8_t byte, std::string& out) { filter_.Encode(byte, out); }
  // The most bytes one byte from the door can become.
  size_t MostEncoded() const { return Active() ? CharsetFilter::kMaxEncodedPerByte : 1; }

  // The caller's bytes (telnet already taken out); what the door is to read is appended.
  void Input(std::string_view bytes, uint64_t nowMs, std::string& out);
  // The most bytes Input may give out beyond what it is handed, and Due at any time: what may
  // be held back. A line keeps that much room in its input buffer.
  size_t MostHeld() const { return Active() ? kMostHeld : 0; }
  // Milliseconds until Due has something to do; -1 for never.
  int MsUntilDue(uint64_t nowMs) const;
  // Gives out what was held past the quiet spell and closes the report's window.
  void Due(uint64_t nowMs, std::string& out);
  // Forgets what is held (the line's input is purged).
  void DropHeld();

  // The choice, made once: from a TERMINAL-TYPE name the table knows, else from the cursor
  // report, else CP437. `telnet` is the line's telnet, or null on a raw line.
  CharsetDecision Settle(const TelnetFilter* telnet);

 private:
  bool Watching(uint64_t nowMs) const;
  void GiveReport(std::string& out);

  CharsetMode mode_ = CharsetMode::kCp437;
  CharsetFilter filter_;
  bool settled_ = false;
  CharsetDecision decision_;
  // The cursor report: watched for until one is cut out or the window closes.
  bool watching_ = false;
  uint64_t probeMs_ = 0;
  int reportColumn_ = 0;  // 0: none came
  std::string report_;    // the start of a report, held back for its rest
  uint64_t lastInputMs_ = 0;
};

}  // namespace pc
