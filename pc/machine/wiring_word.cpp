/*
 * Reads wiring text into a Wiring or ConsoleWiring value, without opening or checking what the
 * text names. Both parsers trim spaces and tabs from the ends, compare keywords without regard to
 * letter case, and fill in only the fields of the form that matches. Blank text gives the default
 * value, so an unset variable passed as "" and an empty one read alike. A port word that fits no
 * form, or has a bad option or number, comes back as kMistake with the reason, for the caller to
 * report.
 */
#include "pc/machine/wiring_word.h"

#include <charconv>

namespace pc {

namespace {

constexpr const char* kExpected =
    "expected stdio, fd:N, fd:N,telnet, tcp:HOST:PORT, connect:HOST:PORT, a device path or none";

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWithWord(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameWord(s.substr(0, prefix.size()), prefix);
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// The whole of s must be digits: "12x" stops at the x and fails, and "-1" parses but is refused as
// negative. A failed call may still have written n, so callers go by the result, not by n.
bool ParseCount(std::string_view s, int& n) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size() && n >= 0;
}

// Works on a copy, so the original word and whatever was filled in before the mistake stay in the
// result.
Wiring Mistake(Wiring w, std::string why) {
  w.kind = Wiring::Kind::kMistake;
  w.mistake = std::move(why);
  return w;
}

}  // namespace

Wiring ParseWiring(std::string_view word) {
  Wiring w;
  w.word = std::string(word);
  const std::string_view s = Trimmed(word);
  if (s.empty()) return w;
  if (SameWord(s, "none")) {
    w.kind = Wiring::Kind::kNone;
  } else if (SameWord(s, "stdio")) {
    w.kind = Wiring::Kind::kStdio;
  } else if (StartsWithWord(s, "fd:")) {
    std::string_view target = s.substr(3);
    if (const size_t comma = target.find(','); comma != std::string_view::npos) {
      if (!SameWord(target.substr(comma + 1), "telnet"))
        return Mistake(w, "the only option after fd:N is telnet");
      w.telnet = true;
      target = target.substr(0, comma);
    }
    if (!ParseCount(target, w.fd)) return Mistake(w, "not a descriptor number");
    w.kind = Wiring::Kind::kFd;
  } else if (StartsWithWord(s, "tcp:")) {
    // HOST:PORT, or just PORT for loopback; an IPv6 host comes in brackets.
    const std::string_view target = s.substr(4);
    // The last colon splits, so the colons inside a bracketed host stay with it: "[::1]:2323"
    // gives host "[::1]" and service "2323".
    const size_t colon = target.rfind(':');
    w.host = colon == std::string_view::npos ? "" : std::string(target.substr(0, colon));
    w.service = std::string(colon == std::string_view::npos ? target : target.substr(colon + 1));
    int number = 0;
    if (!ParseCount(w.service, number) || number > 65535)
      return Mistake(w, "not a TCP port number");
    w.kind = Wiring::Kind::kTcp;
  } else if (StartsWithWord(s, "connect:")) {
    // HOST:PORT, the host always named (an IPv6 one in brackets), then ",telnet" if asked.
    std::string_view target = s.substr(8);
    if (const size_t comma = target.find(','); comma != std::string_view::npos) {
      if (!SameWord(target.substr(comma + 1), "telnet"))
        return Mistake(w, "the only option after connect:HOST:PORT is telnet");
      w.telnet = true;
      target = target.substr(0, comma);
    }
    const size_t colon = target.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
      return Mistake(w, "expected connect:HOST:PORT");
    w.host = std::string(target.substr(0, colon));
    w.service = std::string(target.substr(colon + 1));
    int number = 0;
    // Port 0 is refused here, though the tcp: form takes it: a caller can listen on 0 but not
    // connect to it.
    if (!ParseCount(w.service, number) || number < 1 || number > 65535)
      return Mistake(w, "not a TCP port number");
    w.kind = Wiring::Kind::kConnect;
  } else if (s.front() == '/') {
    w.kind = Wiring::Kind::kDevice;
    w.path = std::string(s);
  } else {
    return Mistake(w, kExpected);
  }
  return w;
}

ConsoleWiring ParseConsoleWiring(std::string_view word) {
  ConsoleWiring c;
  const std::string_view s = Trimmed(word);
  if (s.empty()) return c;
  if (SameWord(s, "none")) {
    c.kind = ConsoleWiring::Kind::kNone;
  } else {
    // Any other text is taken as a terminal's name, so this parser has no mistake to return.
    c.kind = ConsoleWiring::Kind::kTerminal;
    c.path = std::string(s);
  }
  return c;
}

}  // namespace pc
