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

const TerminalRule* RuleFor(std::string_view name) {
  std::string upper;
  for (char c : name)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const TerminalRule& rule : kTerminalRules)
    if (rule.prefix ? upper.starts_with(rule.name) : upper == rule.name) return &rule;
  return nullptr;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool KnownTerminalType(std::string_view name) {
  return RuleFor(name) != nullptr;
}

Charset CharsetForTerminalType(std::string_view name) {
  const TerminalRule* rule = RuleFor(name);
  return rule != nullptr ? rule->charset : Charset::kCp437;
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

size_t UnfinishedCursorReport(std::string_view bytes) {
  const size_t start = bytes.rfind('\x1b');
  if (start == std::string_view::npos) return std::string_view::npos;
  // ESC [ digits ; digits, each number no longer than a report's, and nothing after it.
  std::string_view rest = bytes.substr(start + 1);
  if (rest.empty()) return start;
  if (rest.front() != '[') return std::string_view::npos;
  rest.remove_prefix(1);
  for (int number = 0; number < 2; ++number) {
    size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits]))
      ++digits;
    if (digits > kMostDigits) return std::string_view::npos;
    rest.remove_prefix(digits);
    if (rest.empty()) return start;
    if (number == 1 || rest.front() != ';') return std::string_view::npos;
    rest.remove_prefix(1);
  }
  return std::string_view::npos;
}

}  // namespace pc
