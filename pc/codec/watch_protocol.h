// What a running door and korvex-watch say to each other on a node's watch socket.
//
// Both directions are a stream of frames: one type byte, the payload's length as four bytes
// (most significant first), then the payload.
//
//   door to watcher
//     'H' hello     sent at once to every peer the door accepts: text lines "key=value" after a
//                   first line "korvex-watch 1"; keys node, pid, caller (UTF-8), left (seconds
//                   of the caller's time left, or "none" without a time limit), line (what the
//                   caller is on: "fd:3", "tcp:127.0.0.1:2323", "local"), start (the call's
//                   start, seconds since 1970), running (seconds since then). A listing reads
//                   the hello and hangs up.
//     'S' screen    terminal bytes that draw the door's 80 x 25 local screen: the whole screen
//                   first, then what changed, at the door's refresh points
//     'E' end       the door ended: one line, the reason as the door's log gives it
//     'X' refused   why this peer may not watch; the door hangs up after it
//   watcher to door
//     'A' attach    start sending the screen
//     'K' keys      bytes typed at the watcher's terminal, as a terminal sends them
//     'R' redraw    send the whole screen again (the watcher's terminal lost it)
//
// A frame longer than the reader allows, or of a type it does not know, ends the conversation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

enum class WatchFrame : char {
  kHello = 'H',
  kScreen = 'S',
  kEnd = 'E',
  kRefused = 'X',
  kAttach = 'A',
  kKeys = 'K',
  kRedraw = 'R',
};

constexpr size_t kWatchHeaderBytes = 5;
constexpr std::string_view kWatchGreeting = "korvex-watch 1";

// Appends one frame to `out`.
void AppendWatchFrame(std::string& out, WatchFrame type, std::string_view payload);

// Takes frames out of a byte stream that arrives in pieces of any size.
class WatchFrameReader {
 public:
  // `types`: the frame types this side accepts; `longest`: the longest payload it accepts.
  WatchFrameReader(std::string_view types, size_t longest) : types_(types), longest_(longest) {}
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole frame, if one is there. False with Broken() set when the stream is not
  // frames of the accepted kinds.
  bool Next(WatchFrame& type, std::string& payload);
  bool Broken() const { return broken_; }
  // Bytes held for a frame not yet whole.
  size_t Held() const { return buffer_.size() - start_; }

 private:
  std::string types_;
  size_t longest_;
  std::string buffer_;
  size_t start_ = 0;
  bool broken_ = false;
};

// The call as a hello tells it.
struct WatchHello {
  int node = 0;
  long pid = 0;
  std::string caller;  // UTF-8
  bool timeLimited = false;
  int32_t secondsLeft = 0;
  std::string line;
  int64_t startEpoch = 0;
  int64_t runningSeconds = 0;
};

// The hello's payload. Control characters in the texts become '?', so each value stays on its
// line.
std::string EncodeWatchHello(const WatchHello& hello);
// Reads a payload; false when it is not a hello of this version: node (0 to 255) and pid (1 and
// up) are required, and a number that is not one or is out of its range (left: 32 bits; start
// and running: not negative) is no hello either.
bool ParseWatchHello(std::string_view payload, WatchHello& hello);

// Seconds as "M:SS" (a negative time with a leading '-'), the way the status line shows the
// time left; "H:MM:SS" with `hours` for an hour or more.
std::string WatchClock(int64_t seconds, bool hours = false);

}  // namespace pc
