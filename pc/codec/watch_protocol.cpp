#include "pc/codec/watch_protocol.h"

#include <charconv>
#include <cstdint>

namespace pc {

namespace {

// A value on one line: no control byte of any kind reaches the other side's screen.
std::string OneLine(std::string_view text) {
  std::string out;
  for (unsigned char c : text)
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  return out;
}

// A whole number from `low` to `high`; false (and `value` as it was) for anything else.
template <typename T>
bool Number(std::string_view text, T& value, T low, T high) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  T read{};
  const auto [at, error] = std::from_chars(text.data(), end, read);
  if (error != std::errc() || at != end || read < low || read > high) return false;
  value = read;
  return true;
}

constexpr int kHighestNode = 255;
constexpr long kHighestPid = INT32_MAX;
constexpr int64_t kLongestTime = INT64_MAX;

}  // namespace

void AppendWatchFrame(std::string& out, WatchFrame type, std::string_view payload) {
  const uint32_t n = static_cast<uint32_t>(payload.size());
  const char header[kWatchHeaderBytes] = {static_cast<char>(type), static_cast<char>(n >> 24),
                                          static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                                          static_cast<char>(n)};
  out.append(header, kWatchHeaderBytes);
  out.append(payload);
}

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
  bool first = true, node = false, pid = false, numbers = true;
  while (!payload.empty()) {
    const size_t end = payload.find('\n');
    const std::string_view line = payload.substr(0, end);
    payload = end == std::string_view::npos ? std::string_view() : payload.substr(end + 1);
    if (first) {
      if (line != kWatchGreeting) return false;
      first = false;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    // Keys a later door may add are passed over.
    if (key == "node") {
      node = Number(value, h.node, 0, kHighestNode);
    } else if (key == "pid") {
      pid = Number(value, h.pid, 1L, kHighestPid);
    } else if (key == "caller") {
      h.caller = OneLine(value);
    } else if (key == "left") {
      h.timeLimited = value != "none";
      if (h.timeLimited) numbers = Number(value, h.secondsLeft, INT32_MIN, INT32_MAX) && numbers;
    } else if (key == "line") {
      h.line = OneLine(value);
    } else if (key == "start") {
      numbers = Number(value, h.startEpoch, int64_t{0}, kLongestTime) && numbers;
    } else if (key == "running") {
      numbers = Number(value, h.runningSeconds, int64_t{0}, kLongestTime) && numbers;
    }
  }
  return !first && node && pid && numbers;
}

std::string WatchClock(int64_t seconds, bool hours) {
  std::string sign = seconds < 0 ? "-" : "";
  // Unsigned, so that the most negative time has a size too.
  const uint64_t s =
      seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
  auto two = [](uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  if (hours && s >= 3600)
    return sign + std::to_string(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
  return sign + std::to_string(s / 60) + ":" + two(s % 60);
}

}  // namespace pc
