/*
 * Builds the list of doors as text from sockets and links paired by index, without any input or
 * output of its own. A greeted door's row comes from its hello; another shows the node and pid of
 * its socket and the reason in brackets.
 */
#include "tools/watch_list.h"

#include <cstdio>

namespace watch {

namespace {

// The table fits a terminal of 80 columns; longer names are cut.
constexpr size_t kCallerWidth = 24;
// With numbers and clocks that fit their fields, a row is 4 + 2 + 7 + 2 + 24 + 2 + 7 + 2 + 18 + 2
// + 8 = 78 columns.
constexpr size_t kLineWidth = 18;

// Pads (or cuts) UTF-8 text to `width` characters.
std::string Column(const std::string& text, size_t width) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < text.size() && shown <= width; ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a cut never splits
    // one.
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && shown == width) break;
    if (starts) ++shown;
    out += text[i];
  }
  return out + std::string(width - shown, ' ');
}

std::string Right(const std::string& text, size_t width) {
  // Longer text is not cut, as a shortened number would mislead; it widens the row instead.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string DoorTable(const std::vector<DoorSocket>& sockets, const std::vector<DoorLink>& links) {
  std::string rows;
  for (size_t i = 0; i < sockets.size() && i < links.size(); ++i) {
    const DoorLink& l = links[i];
    if (l.stale) continue;
    const DoorSocket& s = sockets[i];
    if (l.greeted) {
      const pc::WatchHello& h = l.hello;
      rows += Right(std::to_string(h.node), 4) + "  " + Right(std::to_string(h.pid), 7) + "  " +
              Column(h.caller, kCallerWidth) + "  " +
              Right(h.timeLimited ? pc::WatchClock(h.secondsLeft) : "none", 7) + "  " +
              Column(h.line, kLineWidth) + "  " + Right(pc::WatchClock(h.runningSeconds, true), 8);
    } else {
      const std::string pid = s.pid > 0 ? std::to_string(s.pid) : "?";
      rows += Right(std::to_string(s.node), 4) + "  " + Right(pid, 7) + "  (" +
              (l.refusal.empty() ? l.error : "refused: " + l.refusal) + ")";
    }
    // No trailing blanks.
    while (!rows.empty() && rows.back() == ' ')
      rows.pop_back();
    rows += '\n';
  }
  if (rows.empty()) return rows;
  // The blanks repeat the row's widths and must change with them: 2 + 7 + 2 makes the 11
  // characters around LEFT.
  std::string head = "NODE      PID  " + Column("CALLER", kCallerWidth) + "     LEFT  " +
                     Column("LINE", kLineWidth) + "   RUNNING";
  return head + "\n" + rows;
}

}  // namespace watch
