/*
 * Turns a screen frame into text, a grid of UTF-8 glyphs, then a grid of attribute bytes, then the
 * cursor counted from 1, and writes it to the file named by KORVEX_SCREEN_DUMP, if set.
 */
#include "pc/screen_snapshot.h"

#include <cstdio>
#include <cstdlib>

#include "pc/cp437.h"

namespace pc {

std::string ScreenSnapshot(const Frame& frame) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(kScreenRows * (kScreenColumns * 3 + 1) * 2 + 16);
  for (const auto& row : frame.cells) {
    for (const Cell& c : row) out += Cp437ToUtf8(c.ch);
    out += '\n';
  }
  for (const auto& row : frame.cells) {
    for (const Cell& c : row) {
      // High nibble first, so attribute 0x1E is written as "1E" and each row keeps a fixed width.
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
  if (FILE* f = std::fopen(path, "wbe")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace pc
