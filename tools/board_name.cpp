#include "tools/board_name.h"

#include <optional>

#include "kit/config/config_line.h"
#include "kit/core/door_state.h"
#include "kit/dropfiles/reading_rules.h"

namespace {

// The text of the file's last BBSNAME line, if it has one; nothing when it cannot be opened.
std::optional<std::string> LastBoardName(const char* fileName) {
  TextFile text;
  if (OpenTextFile(text, fileName) != pc::kDosOk) return std::nullopt;
  std::optional<std::string> name;
  while (!TextAtEnd(text)) {
    const std::string line = ReadTextLine(text);
    if (IsIgnoredConfigLine(line)) continue;
    const ConfigLine pieces = SplitConfigLine(line);
    if (pieces.Keyword == "BBSNAME") name = pieces.RestText;
  }
  return name;
}

}  // namespace

std::string ReadBoardName() {
  std::optional<std::string> name = LastBoardName("tavo.cfg");
  if (!name) name = LastBoardName("korvex.ctl");
  // The door keeps the name in its 70-character field; show what the door would show.
  return name ? BbsNameText(*name).str() : std::string(kDefaultBbsName);
}
