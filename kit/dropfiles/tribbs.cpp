// TRIBBS.SYS (TriBBS). The only drop file that gives the node number and a locked speed.
#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace korvex {

void ReadTribbs() {
  // The file carries no security level.
  Door.LocalMode = false;
  Door.SecurityLevel = 0;
  const std::vector<std::string> line =
      ReadDropLines("Opening TRIBBS.SYS", "TRIBBS.SYS", "Cannot open TRIBBS.SYS", 14);

  SetUserName(SplitName(line[2], true));
  Door.GraphicsMode = line[6] == "Y" ? kGraphicsAnsi : kGraphicsAscii;
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(line[7]));
  Door.NodeNumber = static_cast<uint8_t>(ParseNumber(line[11]));
  Door.ComPort = static_cast<uint8_t>(ParseNumber(line[12]));
  if (Door.ComPort == 0) Door.LocalMode = true;
  // The caller's speed, then the locked port speed, which is what the port is opened at.
  Door.BaudRate = ParseNumber(line[13]);
  if (Door.BaudRate == 0) Door.LocalMode = true;
  Door.BaudRate = ParseNumber(line[14]);
  Door.LockedBaud = Door.BaudRate;
  if (Door.BaudRate == 0) Door.LocalMode = true;
}

}  // namespace korvex
