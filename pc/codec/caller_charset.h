// The caller's side of a line above telnet: the terminal's answers cut out of what the caller
// sends, the caller's character set both ways, and for an automatic choice what the terminal
// told while the door started. No descriptors; the line passes the time in. Every line passes
// its bytes through here, whatever the character set.
//
// Answers (cursor reports, device attributes) are cut out at any time of the call, in every
// character set (pc/codec/terminal_answers.h). An automatic choice starts CP437 and listens: the
// line sends the cursor probe when it opens (and, speaking telnet, asks for the terminal type), and
// Settle makes the choice once, when the door's start-up has waited for its RIP answer anyway.
// The terminal's report measures how it really decodes, so the first report that came by then
// decides; only without one does the terminal-type name.
//
// Bytes held back are given out as they are: the start of an answer kHoldMs after its ESC came,
// the start of a UTF-8 character once nothing more came for kQuietMs, so a caller typing ESC, or
// a CP437 byte that happens to start a UTF-8 character, is not kept waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/codec/charset.h"
#include "pc/codec/charset_choice.h"
#include "pc/codec/line_filter.h"
#include "pc/codec/telnet.h"
#include "pc/codec/terminal_answers.h"

namespace pc {

class CallerCharset : public LineFilter {
 public:
  static constexpr uint32_t kQuietMs = 100;
  static constexpr uint32_t kHoldMs = TerminalAnswers::kHoldMs;
  // The most bytes ever held back: the start of an answer and the start of a character.
  static constexpr size_t kMostHeld = TerminalAnswers::kMostHeld + 4;

  // The sysop's choice, when the line opens; an automatic choice starts listening now.
  void Start(CharsetMode mode, uint64_t nowMs);
  CharsetMode mode() const { return mode_; }

  // The bytes to send for one CP437 byte from the door.
  void Encode(uint8_t byte, std::string& out) { filter_.Encode(byte, out); }
  // The most bytes one byte from the door can become.
  static constexpr size_t MostEncoded() { return CharsetFilter::kMaxEncodedPerByte; }

  // The caller's bytes (telnet already taken out); what the door is to read is appended.
  void Input(std::string_view bytes, uint64_t nowMs, std::string& out);
  // As a filter on the line (above telnet): it answers nothing itself.
  void Input(std::string_view bytes, uint64_t nowMs, std::string& up, std::string&) override {
    Input(bytes, nowMs, up);
  }
  void Output(uint8_t byte, std::string& out) override { Encode(byte, out); }
  size_t MostOutput() const override { return MostEncoded(); }
  // The bytes held back now: Input gives out at most that many more than it is handed, and Due
  // at most that many. A line keeps that much room in its input buffer. Never more than
  // MostHeld.
  size_t Held() const override { return answers_.Held() + filter_.Held(); }
  static constexpr size_t MostHeld() { return kMostHeld; }
  // Milliseconds until Due has something to do; -1 for never.
  int MsUntilDue(uint64_t nowMs) const override;
  // Gives out what was held past its time.
  void Due(uint64_t nowMs, std::string& out) override;
  // Forgets what is held (the line's input is purged).
  void DropHeld() override;

  // The choice, made once: from the first cursor report, else from a TERMINAL-TYPE name the
  // table knows, else CP437. `telnet` is the line's telnet, or null on a raw line.
  CharsetDecision Settle(const TelnetFilter* telnet);

  // The terminal's answers cut out so far.
  const TerminalAnswers& answers() const { return answers_; }

 private:
  CharsetMode mode_ = CharsetMode::kCp437;
  CharsetFilter filter_;
  TerminalAnswers answers_;
  bool settled_ = false;
  CharsetDecision decision_;
  uint64_t lastInputMs_ = 0;
};

}  // namespace pc
