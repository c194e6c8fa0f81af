/*
 * Runs the caller's bytes through two stages: terminal answers are taken out first, and what
 * remains goes through the character set filter. Either stage can keep bytes back, so the line has
 * to ask MsUntilDue and call Due when that time comes. Start resets both stages and the decision;
 * Settle later replaces the provisional character set of an automatic mode.
 */
#include "pc/codec/caller_charset.h"

namespace pc {

namespace {

Charset CharsetOf(CharsetMode mode) {
  // kAuto maps to CP437 too, which is what the filter speaks until Settle.
  return mode == CharsetMode::kUtf8 ? Charset::kUtf8 : Charset::kCp437;
}

// What the telnet client said of its terminal type, after what made the choice. `known`: the
// name is one the table knows, or the report made the choice and the name did not matter.
std::string TerminalTypeNote(const TelnetFilter* telnet, bool known) {
  if (telnet == nullptr) return "";
  switch (telnet->terminalTypeState()) {
    case TelnetFilter::TerminalTypeState::kKnown:
      return "; terminal type " + telnet->TerminalType() + (known ? "" : " not known");
    case TelnetFilter::TerminalTypeState::kRefused:
      return "; terminal type refused";
    case TelnetFilter::TerminalTypeState::kWaiting:
      return "; no terminal type";
    default:
      return "";
  }
}

}  // namespace

void CallerCharset::Start(CharsetMode mode, uint64_t nowMs) {
  mode_ = mode;
  filter_ = CharsetFilter(CharsetOf(mode));
  answers_ = TerminalAnswers();
  settled_ = false;
  decision_ = {};
  lastInputMs_ = nowMs;
}

void CallerCharset::Input(std::string_view bytes, uint64_t nowMs, std::string& out) {
  lastInputMs_ = nowMs;
  std::string keys;
  answers_.Input(bytes, nowMs, keys);
  filter_.Input(keys, out);
}

int CallerCharset::MsUntilDue(uint64_t nowMs) const {
  int due = answers_.MsUntilDue(nowMs);
  if (filter_.Pending()) {
    const uint64_t quiet = lastInputMs_ + kQuietMs;
    // With the last input at 1000 and now at 1040, 60 ms remain; a spell already over gives 0,
    // never a negative that would read as "never".
    const int character = quiet > nowMs ? static_cast<int>(quiet - nowMs) : 0;
    if (due < 0 || character < due) due = character;
  }
  return due;
}

void CallerCharset::Due(uint64_t nowMs, std::string& out) {
  // In the order they came: a character begun before an answer's start, then that start.
  if (filter_.Pending() && nowMs >= lastInputMs_ + kQuietMs) filter_.Flush(out);
  // Released bytes are still in the caller's character set, so they go through the filter, not
  // straight to out.
  std::string held;
  answers_.Due(nowMs, held);
  filter_.Input(held, out);
}

void CallerCharset::DropHeld() {
  answers_.Drop();
  // Flush is called only to empty the filter; its output is discarded.
  std::string dropped;
  filter_.Flush(dropped);
}

CharsetDecision CallerCharset::Settle(const TelnetFilter* telnet) {
  if (mode_ != CharsetMode::kAuto) return CharsetDecision{CharsetOf(mode_), ""};
  if (settled_) return decision_;
  settled_ = true;
  const bool named =
      telnet != nullptr && telnet->terminalTypeState() == TelnetFilter::TerminalTypeState::kKnown;
  const bool known = named && KnownTerminalType(telnet->TerminalType());
  // A report outranks even a known name: column 2 gives UTF-8 although the type says ANSI.
  if (const int column = answers_.firstColumn(); column > 0) {
    decision_ = {CharsetForCursorColumn(column),
                 "cursor column " + std::to_string(column) + TerminalTypeNote(telnet, true)};
  } else if (known) {
    decision_ = {CharsetForTerminalType(telnet->TerminalType()),
                 "terminal type " + telnet->TerminalType()};
  } else {
    decision_ = {Charset::kCp437,
                 "no answer to the cursor probe" + TerminalTypeNote(telnet, false)};
  }
  filter_.SetCharset(decision_.charset);
  return decision_;
}

}  // namespace pc
