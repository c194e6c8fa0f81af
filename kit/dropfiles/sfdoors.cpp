// SFDOORS.DAT (Spitfire).
#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace korvex {

void ReadSfdoors() {
  const std::vector<std::string> line =
      ReadDropLines("Opening \"SFDOORS.DAT\".", "SFDOORS.DAT", "Cannot load SFDOORS.DAT", 11);

  SetUserName(SplitName(line[2], true));
  Door.BaudRate = ParseNumber(line[5]);
  // Only the port decides a local call here; a speed of 0 does not.
  Door.ComPort = static_cast<uint8_t>(ParseNumber(line[6]));
  Door.LocalMode = Door.ComPort == 0;
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(line[7]));
  Door.GraphicsMode = UpperText(line[10]) == "TRUE" ? kGraphicsAnsi : kGraphicsAscii;
  Door.SecurityLevel = static_cast<uint16_t>(ParseNumber(line[11]));
}

}  // namespace korvex
