#include "pc/charset_choice.h"

#include <cctype>
#include <string>

namespace pc {

namespace {

// TERMINAL-TYPE names, upper case, and what they speak. The BBS names are CP437 like any name
// not in the table; they stand here so that the choice for them is plain to see.
struct TerminalRule {
  std::string_view name;
  bool prefix;  // the name begins a family: XTERM-256COLOR, SCREEN.XTERM-256COLOR, TMUX-DIRECT
  Charset charset;
};
// clang-format off
constexpr TerminalRule kTerminalRules[] = {
    {"ANSI",      false, Charset::kCp437},
    {"ANSI-BBS",  false, Charset::kCp437},
    {"SYNCTERM",  false, Charset::kCp437},
    {"PCANSI",    false, Charset::kCp437},
    {"NETRUNNER", false, Charset::kCp437},
    {"XTERM",     true,  Charset::kUtf8},
    {"SCREEN",    true,  Charset::kUtf8},
    {"TMUX",      true,  Charset::kUtf8},
    {"VT100",     false, Charset::kUtf8},
    {"VT220",     false, Charset::kUtf8},
    {"LINUX",     false, Charset::kUtf8},
    {"PUTTY",     false, Charset::kUtf8},
};
// clang-format on

// Longer numbers than this are no report a terminal makes.
constexpr size_t kMostDigits = 5;

// The number at `at` (digits only, possibly none), moving `at` past it; -1 when it is longer
// than any report has.
int Number(std::string_view bytes, size_t& at) {
  const size_t start = at;
  int value = 0;
  while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
    if (at - start == kMostDigits) return -1;
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  return at == start ? 1 : value;
}

}  // namespace

Charset CharsetForTerminalType(std::string_view name) {
  std::string upper;
  for (char c : name)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const TerminalRule& rule : kTerminalRules)
    if (rule.prefix ? upper.starts_with(rule.name) : upper == rule.name) return rule.charset;
  return Charset::kCp437;
}

Charset CharsetForCursorColumn(int column) {
  return column == 2 ? Charset::kUtf8 : Charset::kCp437;
}

std::optional<CursorReport> FindCursorReport(std::string_view bytes) {
  for (size_t start = bytes.find('\x1b'); start != std::string_view::npos;
       start = bytes.find('\x1b', start + 1)) {
    size_t at = start + 1;
    if (at >= bytes.size() || bytes[at] != '[') continue;
    ++at;
    const int row = Number(bytes, at);
    if (row < 0 || at >= bytes.size() || bytes[at] != ';') continue;
    ++at;
    const int column = Number(bytes, at);
    if (column < 0 || at >= bytes.size() || bytes[at] != 'R') continue;
    return CursorReport{row, column, start, at + 1 - start};
  }
  return std::nullopt;
}

}  // namespace pc
