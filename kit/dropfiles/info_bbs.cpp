// INFO.BBS (Phoenix).
#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace korvex {

namespace {

constexpr size_t kInfoNameWidth = 25;

}  // namespace

void ReadInfoBbs() {
  const std::vector<std::string> line =
      ReadDropLines("Opening file \"info.bbs\"", "info.bbs", "Error in opening \"info.bbs\"", 9);

  SetUserName(SplitPaddedName(std::string_view(line[1]).substr(0, kInfoNameWidth)));
  // The full 32 bits: a caller at 38400 must not come out at a negative speed.
  Door.BaudRate = ParseNumber(line[2]);
  Door.ComPort = static_cast<uint8_t>(ParseNumber(line[3]));
  Door.SecurityLevel = static_cast<uint16_t>(ParseNumber(line[4]));
  Door.LocalMode = UpperText(line[5]) == "TRUE";
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(line[7]));
  Door.GraphicsMode = line[8] == "TRUE" ? kGraphicsAnsi : kGraphicsAscii;
}

}  // namespace korvex
