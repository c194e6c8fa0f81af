#include "tools/watch_list.h"

#include <algorithm>
#include <cstdio>

#include "tools/watch_text.h"

namespace watch {

namespace {

// The table fits a terminal of 80 columns. The line is shown whole (two socket nodes differ
// only at its end), and the caller's name is cut to what is left, from 24 characters down to
// 10; only a line longer than 34 characters makes the row wider.
constexpr size_t kWidth = 80;
constexpr size_t kFixedWidth = 4 + 2 + 7 + 2 + 2 + 7 + 2 + 2 + 8;
constexpr size_t kLongestCaller = 24;
constexpr size_t kShortestCaller = 10;

// Characters, not bytes: the text is whole UTF-8 characters.
size_t Characters(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    n += (c & 0xC0) != 0x80;
  return n;
}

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
  size_t lineWidth = 4;  // "LINE"
  for (size_t i = 0; i < sockets.size() && i < links.size(); ++i)
    if (links[i].greeted && !links[i].stale)
      lineWidth = std::max(lineWidth, Characters(PrintableText(links[i].hello.line)));
  const size_t callerWidth =
      std::clamp(kWidth - kFixedWidth - std::min(lineWidth, kWidth - kFixedWidth), kShortestCaller,
                 kLongestCaller);
  std::string rows;
  for (size_t i = 0; i < sockets.size() && i < links.size(); ++i) {
    const DoorLink& l = links[i];
    if (l.stale) continue;
    const DoorSocket& s = sockets[i];
    if (l.greeted) {
      const pc::WatchHello& h = l.hello;
      rows += Right(std::to_string(h.node), 4) + "  " + Right(std::to_string(h.pid), 7) + "  " +
              Column(PrintableText(h.caller), callerWidth) + "  " +
              Right(h.timeLimited ? pc::WatchClock(h.secondsLeft) : "none", 7) + "  " +
              Column(PrintableText(h.line), lineWidth) + "  " +
              Right(pc::WatchClock(h.runningSeconds, true), 8);
    } else {
      const std::string pid = s.pid > 0 ? std::to_string(s.pid) : "?";
      rows += Right(std::to_string(s.node), 4) + "  " + Right(pid, 7) + "  (" +
              PrintableText(l.refusal.empty() ? l.error : "refused: " + l.refusal) + ")";
    }
    // No trailing blanks.
    while (!rows.empty() && rows.back() == ' ')
      rows.pop_back();
    rows += '\n';
  }
  if (rows.empty()) return rows;
  std::string head = "NODE      PID  " + Column("CALLER", callerWidth) + "     LEFT  " +
                     Column("LINE", lineWidth) + "   RUNNING";
  return head + "\n" + rows;
}

}  // namespace watch
