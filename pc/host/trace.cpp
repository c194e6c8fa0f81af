#include "pc/host/trace.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/codec/scan_code.h"
#include "pc/host/log.h"
#include "pc/host/sysop.h"

namespace pc {

TraceSwitches traceOn;

namespace {

std::string lastLine;
uint64_t repeats = 0;
bool outputChosen = false;
bool standardErrorSafe = false;
// Lines traced before the output was chosen (the wiring, as the board is built).
std::vector<std::string> early;
constexpr size_t kEarlyKept = 64;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True while the trace writes a line of its own.
bool emitting = false;

// Standard error, safe when the output was chosen, is no longer once a port left unnamed has
// taken standard input and output for its caller.
void Emit(std::string_view text) {
  emitting = true;
  if (LogOpen()) {
    LogLine(text);
  } else if (!outputChosen) {
    if (early.size() < kEarlyKept) early.emplace_back(text);
  } else if (standardErrorSafe && !CallerOnStandardIo()) {
    const std::string line = LogLineText(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
  } else {
    LogLine(text);  // kept for a log that opens later, a few
  }
  emitting = false;
}

// Another line is about to be written to the log: the count goes before it, and a trace line
// after it is no repeat of anything.
void BeforeOtherLine() {
  if (emitting) return;
  FlushTrace();
  lastLine.clear();
}

}  // namespace

TraceSwitches ParseTraceWords(std::string_view words, std::vector<std::string>& unknown) {
  TraceSwitches on;
  while (!words.empty()) {
    const size_t comma = words.find(',');
    std::string word;
    for (char c : words.substr(0, comma))
      if (c != ' ' && c != '\t') word += Lower(c);
    words = comma == std::string_view::npos ? std::string_view() : words.substr(comma + 1);
    if (word == "port")
      on.port = true;
    else if (word == "keys")
      on.keys = true;
    else if (word == "line")
      on.line = true;
    else if (!word.empty())
      unknown.push_back(word);
  }
  return on;
}

void StartTrace() {
  std::vector<std::string> unknown;
  const char* words = std::getenv("KORVEX_TRACE");
  traceOn = ParseTraceWords(words != nullptr ? words : "", unknown);
  for (const std::string& word : unknown)
    TellSysop("KORVEX_TRACE: \"" + word + "\" is no kind of trace (port, keys, line)");
  if (traceOn.port || traceOn.keys || traceOn.line) SetBeforeLogLine(BeforeOtherLine);
}

void ChooseTraceOutput() {
  if (!(traceOn.port || traceOn.keys || traceOn.line)) return;
  // With KORVEX_LOG set the log opens at the door's start: the lines wait for it.
  const char* log = std::getenv("KORVEX_LOG");
  standardErrorSafe = StandardErrorIsSafe() && (log == nullptr || *log == '\0');
  outputChosen = true;
  std::vector<std::string> lines;
  lines.swap(early);
  for (const std::string& line : lines)
    Emit(line);
}

void Trace(std::string_view text) {
  if (text == lastLine) {
    ++repeats;
    return;
  }
  FlushTrace();
  lastLine = std::string(text);
  Emit(text);
}

void FlushTrace() {
  if (repeats == 0) return;
  // Once more is shorter written out than counted.
  const std::string line =
      repeats == 1 ? lastLine : "(" + std::to_string(repeats) + " more of the line above)";
  repeats = 0;
  Emit(line);
}

void TraceKey(std::string_view from, uint8_t code, bool extended) {
  std::string text = "keys " + std::string(from) + " ";
  if (extended) {
    text += "00 " + Hex(code);
    if (code >= kScanF1 && code <= kScanF10) text += " F" + std::to_string(code - kScanF1 + 1);
  } else {
    text += Hex(code);
    if (code >= 0x20 && code < 0x7F) text += std::string(" '") + static_cast<char>(code) + "'";
  }
  Trace(text);
}

std::string Hex(uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string Hex(uint16_t value) {
  return Hex(static_cast<uint8_t>(value >> 8)) + Hex(static_cast<uint8_t>(value & 0xFF));
}

void ResetTraceForTest(TraceSwitches on) {
  traceOn = on;
  SetBeforeLogLine(on.port || on.keys || on.line ? BeforeOtherLine : nullptr);
  lastLine.clear();
  repeats = 0;
  early.clear();
  outputChosen = true;
  standardErrorSafe = false;
}

}  // namespace pc
