#include "kit/config/config_line.h"

#include "kit/reading/reading_rules.h"

namespace korvex {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string Cut(std::string_view s) {
  return std::string(s.substr(0, kConfigPieceCapacity));
}

// The word starting at or after `at`, skipping spaces; `at` moves past it.
std::string_view NextWord(std::string_view line, size_t& at) {
  while (at < line.size() && line[at] == ' ')
    ++at;
  const size_t start = at;
  while (at < line.size() && line[at] != ' ')
    ++at;
  return line.substr(start, at - start);
}

}  // namespace

bool IsIgnoredConfigLine(std::string_view line) {
  if (line.empty()) return true;
  if (line[0] == ';' || (line.size() > 1 && line[1] == ';')) return true;
  return line.find_first_not_of(' ') == std::string_view::npos;
}

ConfigLine SplitConfigLine(std::string_view line) {
  ConfigLine out;
  size_t at = 0;
  out.Keyword = Cut(UpperText(NextWord(line, at)));
  // The rest is measured from a copy of the position, so at still stands before the second word:
  // BBSNAME The Kettle gives RestText The Kettle, Value1 THE and Value2 KETTLE.
  size_t restStart = at;
  while (restStart < line.size() && line[restStart] == ' ')
    ++restStart;
  std::string_view rest = line.substr(restStart);
  while (!rest.empty() && rest.back() == ' ')
    rest.remove_suffix(1);
  out.RestText = Cut(rest);
  out.Value1 = Cut(UpperText(NextWord(line, at)));
  out.Value2 = Cut(UpperText(NextWord(line, at)));
  return out;
}

void ForEachConfigLine(TextFile& text,
                       const std::function<void(const ConfigLine&, int number)>& apply) {
  int number = 0;
  while (!TextAtEnd(text)) {
    std::string line = ReadTextLine(text);
    if (++number == 1 && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
    if (!IsIgnoredConfigLine(line)) apply(SplitConfigLine(line), number);
  }
}

}  // namespace korvex
