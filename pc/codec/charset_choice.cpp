#include "pc/codec/charset_choice.h"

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

const TerminalRule* RuleFor(std::string_view name) {
  std::string upper;
  for (char c : name)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const TerminalRule& rule : kTerminalRules)
    if (rule.prefix ? upper.starts_with(rule.name) : upper == rule.name) return &rule;
  return nullptr;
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

}  // namespace pc
