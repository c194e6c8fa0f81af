// What comes over a watch socket, over arbitrary bytes: the frames a door reads from a watcher
// and a watcher from a door, the hello in them, and the screen bytes korvex-watch lets through
// to its terminal. The first byte picks how the rest is cut into reads.
//
// Checked: the reads cut otherwise give the same frames; no frame is longer than its side
// allows; a hello that is read has its node and pid and one line per value; what reaches the
// terminal is whole characters of text, CR, LF, BS and drawing sequences only, and filtering it
// again changes nothing.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pc/codec/watch_protocol.h"
#include "text_check.h"
#include "tools/watch_output.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "watch frames: %s\n", what);
  std::abort();
}

struct Frame {
  pc::WatchFrame type;
  std::string payload;
  bool operator==(const Frame&) const = default;
};

std::vector<Frame> Read(std::string_view bytes, std::string_view types, size_t longest,
                        size_t piece, bool& broken) {
  pc::WatchFrameReader reader(types, longest);
  std::vector<Frame> frames;
  pc::WatchFrame type;
  std::string payload;
  while (!bytes.empty()) {
    const size_t n = std::min(piece, bytes.size());
    reader.Feed(bytes.substr(0, n));
    bytes.remove_prefix(n);
    while (reader.Next(type, payload)) {
      if (payload.size() > longest) Fail("a frame longer than allowed");
      frames.push_back({type, payload});
    }
  }
  broken = reader.Broken();
  return frames;
}

// Only what the filter keeps: whole characters of text, CR, LF, BS, and ESC [ only as the start
// of a sequence, never the one that erases the terminal's scrollback (3J).
void CheckTerminalSafe(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0x1B) {
      if (i + 1 >= s.size() || s[i + 1] != '[') Fail("an ESC that starts no drawing sequence");
      size_t k = i + 2;
      while (k < s.size() && !(s[k] >= 0x40 && s[k] <= 0x7E))
        ++k;
      if (k >= s.size()) Fail("a sequence without its end");
      if (s.substr(i + 2, k - i - 1) == "3J") Fail("the scrollback erased");
      i = k + 1;
    } else if (c == '\r' || c == '\n' || c == '\b') {
      ++i;
    } else if (const size_t n = TextCharacterAt(s, i); n > 0) {
      i += n;
    } else {
      Fail("a byte that is no text reached the terminal");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  struct Side {
    const char* types;
    size_t longest;
  };
  for (const Side& side : {Side{"AKR", 4096}, Side{"HSEX", 1 << 20}}) {
    bool brokenWhole = false, brokenCut = false;
    const std::vector<Frame> whole =
        Read(bytes, side.types, side.longest, bytes.size() + 1, brokenWhole);
    const std::vector<Frame> cut = Read(bytes, side.types, side.longest, piece, brokenCut);
    if (whole != cut || brokenWhole != brokenCut) Fail("the reads' sizes changed the frames");
    for (const Frame& f : whole) {
      pc::WatchHello hello;
      if (pc::ParseWatchHello(f.payload, hello)) {
        if (hello.pid <= 0 || hello.node < 0) Fail("a hello without its node or pid");
        for (const std::string* text : {&hello.caller, &hello.line})
          if (text->find('\n') != std::string::npos) Fail("a value over two lines");
      }
    }
  }
  const std::string safe = watch::TerminalSafe(bytes);
  CheckTerminalSafe(safe);
  if (watch::TerminalSafe(safe) != safe) Fail("filtering twice changed the bytes");
  return 0;
}
