// CALLINFO.BBS (Wildcat!).
#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace korvex {

void ReadCallinfo() {
  const std::vector<std::string> line = ReadDropLines(
      "Opening file \"Callinfo.bbs\".", "callinfo.bbs", "Error in opening \"Callinfo.bbs\"", 31);

  SetUserName(SplitName(line[1]));
  Door.SecurityLevel = static_cast<uint16_t>(ParseNumber(line[4]));
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(line[5]));
  Door.GraphicsMode = UpperText(line[6]) == "COLOR" ? kGraphicsAnsi : kGraphicsAscii;
  // The line kind alone decides a local call; the port and the speed do not.
  Door.LocalMode = UpperText(line[28]) != "REMOTE";
  Door.ComPort = static_cast<uint8_t>(ComLinePort(line[29]));
  Door.BaudRate = ParseNumber(line[31]);
}

}  // namespace korvex
