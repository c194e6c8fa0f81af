/*
 * Runs the caller's bytes through a character filter and, in automatic mode, first cuts one cursor
 * report out of them. Start arms the watch, Input records the report's column, and Settle turns a
 * known terminal type or that column into the filter's character set. A held report start and the
 * filter's pending bytes share one quiet timer, which each Input restarts.
 */
#include "pc/caller_charset.h"

#include <optional>

namespace pc {

namespace {

// kAuto also maps to CP437, the set an automatic choice listens in until Settle.
Charset CharsetOf(CharsetMode mode) {
  return mode == CharsetMode::kUtf8 ? Charset::kUtf8 : Charset::kCp437;
}

// What the telnet client said of its terminal type, for a choice its name did not make.
std::string TerminalTypeNote(const TelnetFilter* telnet) {
  if (telnet == nullptr) return "";
  switch (telnet->terminalTypeState()) {
    case TelnetFilter::TerminalTypeState::kKnown:
      return ", terminal type " + telnet->TerminalType() + " not known";
    case TelnetFilter::TerminalTypeState::kRefused:
      return ", terminal type refused";
    case TelnetFilter::TerminalTypeState::kWaiting:
      return ", no terminal type";
    default:
      return "";
  }
}

}  // namespace

void CallerCharset::Start(CharsetMode mode, uint64_t nowMs) {
  mode_ = mode;
  filter_ = CharsetFilter(CharsetOf(mode));
  settled_ = false;
  decision_ = {};
  watching_ = mode == CharsetMode::kAuto;
  probeMs_ = nowMs;
  reportColumn_ = 0;
  report_.clear();
  lastInputMs_ = nowMs;
}

bool CallerCharset::Watching(uint64_t nowMs) const {
  return watching_ && nowMs - probeMs_ < kReportWindowMs;
}

void CallerCharset::Input(std::string_view bytes, uint64_t nowMs, std::string& out) {
  lastInputMs_ = nowMs;
  // A held start must still be rejoined after the window closes, or its bytes would come out
  // behind newer ones.
  if (report_.empty() && !Watching(nowMs)) {
    filter_.Input(bytes, out);
    return;
  }
  std::string joined = report_ + std::string(bytes);
  report_.clear();
  if (Watching(nowMs)) {
    if (const std::optional<CursorReport> report = FindCursorReport(joined)) {
      reportColumn_ = report->column;
      watching_ = false;
      joined.erase(report->offset, report->length);
    } else if (const size_t start = UnfinishedCursorReport(joined); start != std::string::npos) {
      // Only the unfinished tail waits: from "x", ESC, "[1;" the x goes on now and the rest is
      // held.
      report_ = joined.substr(start);
      joined.resize(start);
    }
  } else {
    watching_ = false;
  }
  filter_.Input(joined, out);
}

int CallerCharset::MsUntilDue(uint64_t nowMs) const {
  if (report_.empty() && !filter_.Pending()) return -1;
  // Input at 1000 is due at 1100, so asking at 1040 gives 60.
  const uint64_t due = lastInputMs_ + kQuietMs;
  return due > nowMs ? static_cast<int>(due - nowMs) : 0;
}

void CallerCharset::Due(uint64_t nowMs, std::string& out) {
  // Nonzero covers both -1, nothing held, and a quiet spell still running.
  if (MsUntilDue(nowMs) != 0) return;
  // In the order they came: a character begun before the report's start, then that start.
  filter_.Flush(out);
  GiveReport(out);
}

void CallerCharset::GiveReport(std::string& out) {
  const std::string held = std::move(report_);
  // A moved-from string has no guaranteed contents, so it is emptied explicitly.
  report_.clear();
  filter_.Input(held, out);
}

void CallerCharset::DropHeld() {
  report_.clear();
  std::string dropped;
  filter_.Flush(dropped);
}

CharsetDecision CallerCharset::Settle(const TelnetFilter* telnet) {
  if (mode_ != CharsetMode::kAuto) return CharsetDecision{CharsetOf(mode_), ""};
  if (settled_) return decision_;
  settled_ = true;
  if (telnet != nullptr && telnet->terminalTypeState() == TelnetFilter::TerminalTypeState::kKnown &&
      KnownTerminalType(telnet->TerminalType())) {
    decision_ = {CharsetForTerminalType(telnet->TerminalType()),
                 "terminal type " + telnet->TerminalType()};
  } else if (reportColumn_ > 0) {
    // Column 2 gives UTF-8, any other CP437.
    decision_ = {CharsetForCursorColumn(reportColumn_),
                 "cursor column " + std::to_string(reportColumn_) + TerminalTypeNote(telnet)};
  } else {
    decision_ = {Charset::kCp437, "no answer to the cursor probe" + TerminalTypeNote(telnet)};
  }
  filter_.SetCharset(decision_.charset);
  return decision_;
}

}  // namespace pc
