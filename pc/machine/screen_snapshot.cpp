/*
 * Renders the video frame into one string, then writes it to the file an environment variable
 * names; an unset or empty variable means no snapshot.
 */
#include "pc/machine/screen_snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pc/codec/cp437.h"
#include "pc/host/guarded_open.h"
#include "pc/host/log.h"
#include "pc/machine/video.h"

namespace pc {

std::string ScreenSnapshot(const Frame& frame) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A CP437 character takes at most three bytes in UTF-8, so 25 rows of 80 need up to 6025 bytes;
  // the attribute half needs less, at two digits a cell.
  out.reserve(kScreenRows * (kScreenColumns * 3 + 1) * 2 + 16);
  for (const auto& row : frame.cells) {
    for (const Cell& c : row)
      out += Cp437ToUtf8(c.ch);
    out += '\n';
  }
  for (const auto& row : frame.cells) {
    for (const Cell& c : row) {
      out += kHex[c.attr >> 4];
      out += kHex[c.attr & 0x0F];
    }
    out += '\n';
  }
  out += "cursor " + std::to_string(frame.cursorColumn + 1) + " " +
         std::to_string(frame.cursorRow + 1) + "\n";
  return out;
}

void WriteScreenSnapshot() {
  const char* path = std::getenv("KORVEX_SCREEN_DUMP");
  if (path == nullptr || *path == '\0') return;
  const std::string text = ScreenSnapshot(Video().frame);
  std::string refusal;
  // Never waits: a FIFO in the file's place, which nobody reads, would hold the door's end.
  const int fd = GuardedOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                             0666, refusal);
  if (fd < 0) {
    // A failed open that brings no refusal text passes in silence.
    if (!refusal.empty()) TellSysop(refusal);
    return;
  }
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // A full pipe ends the loop here with EAGAIN, so its reader may get only the first part.
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace pc
