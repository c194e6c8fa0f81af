#include "tools/board_name.h"

#include <optional>

#include "kit/korvex.h"

namespace {

// The text of the file's last BBSNAME line, if it has one.
std::optional<std::string> LastBoardName(korvex::TextFile& text) {
  // Read by the door's own loop, so a byte-order mark is skipped as the door skips it.
  std::optional<std::string> name;
  ForEachConfigLine(text, [&](const korvex::ConfigLine& pieces, int) {
    if (pieces.Keyword == "BBSNAME") name = pieces.RestText;
  });
  return name;
}

}  // namespace

std::string ReadBoardName() {
  // The door's choice of file: tavo.cfg when it opens, else korvex.ctl; the name comes from that
  // file alone, and a tavo.cfg without a BBSNAME gives the default name, as in the door.
  korvex::TextFile text;
  if (korvex::OpenTextFile(text, "tavo.cfg") != pc::kDosOk &&
      OpenTextFile(text, "korvex.ctl") != pc::kDosOk)
    return kDefaultBbsName;
  // Read as the door reads it: a UTF-8 file as the CP437 text it stands for.
  korvex::ReadAsCp437Text(text);
  const std::optional<std::string> name = LastBoardName(text);
  text.file.Close();
  // The door keeps the name in its 70-character field; show what the door would show.
  return name ? korvex::BbsNameText(*name).str() : std::string(kDefaultBbsName);
}
