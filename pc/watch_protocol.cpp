/*
 * Turns watch messages into bytes and back. AppendWatchFrame puts a type byte and a length before
 * a payload; WatchFrameReader::Next cuts whole frames out of its buffer again. The hello payload
 * is text, a greeting line and then key=value lines, and both its writer and its reader clean the
 * free text in it.
 */
#include "pc/watch_protocol.h"

#include <charconv>
#include <cstdlib>

namespace pc {

namespace {

// A value on one line: no control byte of any kind reaches the other side's screen.
std::string OneLine(std::string_view text) {
  // A newline in a caller's name would otherwise start a line of its own and pass for another key.
  // Bytes from 80h up go through unchanged.
  std::string out;
  for (unsigned char c : text)
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  return out;
}

// Trailing text gives false, but value has changed by then: 12x stores 12.
template <typename T>
bool Number(std::string_view text, T& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end;
}

}  // namespace

void AppendWatchFrame(std::string& out, WatchFrame type, std::string_view payload) {
  const uint32_t n = static_cast<uint32_t>(payload.size());
  // The length goes high byte first: 300 bytes is 00 00 01 2C.
  const char header[kWatchHeaderBytes] = {static_cast<char>(type), static_cast<char>(n >> 24),
                                          static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                                          static_cast<char>(n)};
  out.append(header, kWatchHeaderBytes);
  out.append(payload);
}

// False means either that more bytes are needed or that the stream is broken, and Next never
// clears broken_. Nothing is consumed until a whole frame is held.
bool WatchFrameReader::Next(WatchFrame& type, std::string& payload) {
  if (broken_) return false;
  if (Held() < kWatchHeaderBytes) return false;
  const auto* h = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
  if (types_.find(static_cast<char>(h[0])) == std::string::npos) {
    broken_ = true;
    return false;
  }
  const size_t n = static_cast<size_t>(h[1]) << 24 | static_cast<size_t>(h[2]) << 16 |
                   static_cast<size_t>(h[3]) << 8 | static_cast<size_t>(h[4]);
  // Tested before waiting for the payload, so an excessive length is refused from the header
  // alone.
  if (n > longest_) {
    broken_ = true;
    return false;
  }
  if (Held() < kWatchHeaderBytes + n) return false;
  type = static_cast<WatchFrame>(h[0]);
  payload.assign(buffer_, start_ + kWatchHeaderBytes, n);
  start_ += kWatchHeaderBytes + n;
  // What was read is let go of once it is the larger part, so the buffer stays small.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 4096 && start_ > buffer_.size() / 2) {
    // Moves fewer bytes than it drops: at 5000 of 9000, 4000 move down.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return true;
}

std::string EncodeWatchHello(const WatchHello& h) {
  std::string s(kWatchGreeting);
  s += "\nnode=" + std::to_string(h.node);
  s += "\npid=" + std::to_string(h.pid);
  s += "\ncaller=" + OneLine(h.caller);
  s += "\nleft=" + (h.timeLimited ? std::to_string(h.secondsLeft) : std::string("none"));
  s += "\nline=" + OneLine(h.line);
  s += "\nstart=" + std::to_string(h.startEpoch);
  s += "\nrunning=" + std::to_string(h.runningSeconds);
  return s + "\n";
}

bool ParseWatchHello(std::string_view payload, WatchHello& h) {
  h = WatchHello{};
  bool first = true, node = false, pid = false;
  while (!payload.empty()) {
    const size_t end = payload.find('\n');
    // With npos substr takes the rest, so the last line needs no newline.
    const std::string_view line = payload.substr(0, end);
    payload = end == std::string_view::npos ? std::string_view() : payload.substr(end + 1);
    if (first) {
      if (line != kWatchGreeting) return false;
      first = false;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The split is at the first =, so a value may contain more of them.
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    // Keys a later door may add are passed over.
    if (key == "node") {
      node = Number(value, h.node) && h.node >= 0;
    } else if (key == "pid") {
      pid = Number(value, h.pid) && h.pid > 0;
    } else if (key == "caller") {
      h.caller = OneLine(value);
    } else if (key == "left") {
      // A malformed time counts as no limit.
      h.timeLimited = value != "none" && Number(value, h.secondsLeft);
    } else if (key == "line") {
      h.line = OneLine(value);
    } else if (key == "start") {
      Number(value, h.startEpoch);
    } else if (key == "running") {
      Number(value, h.runningSeconds);
    }
  }
  // Only the greeting, node and pid are required; on false h may be partly filled.
  return !first && node && pid;
}

std::string WatchClock(int64_t seconds, bool hours) {
  std::string sign = seconds < 0 ? "-" : "";
  const int64_t s = std::llabs(seconds);
  auto two = [](int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  // 3725 seconds is 1:02:05 with hours and 62:05 without; -75 is -1:15.
  if (hours && s >= 3600)
    return sign + std::to_string(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
  return sign + std::to_string(s / 60) + ":" + two(s % 60);
}

}  // namespace pc
