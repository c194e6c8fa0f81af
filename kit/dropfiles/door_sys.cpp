// DOOR.SYS (the 52-line GAP format that Wildcat!, Searchlight, Telegard and many others write).
#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace korvex {

namespace {

// Line 1 is "COMn:": the first three characters go, then the second of the rest (the colon of
// a one-digit port). "COM10:" so leaves "1:", which is no number.
std::string DoorSysPortText(const std::string& line) {
  std::string rest = line.size() > 3 ? line.substr(3) : std::string();
  if (rest.size() >= 2) rest.erase(1, 1);
  return rest;
}

}  // namespace

void ReadDoorSys() {
  const std::vector<std::string> line =
      ReadDropLines("Opening \"DOOR.SYS\".", "DOOR.SYS", "Cannot load DOOR.SYS", 20);

  Door.ComPort = static_cast<uint8_t>(ParseNumber(DoorSysPortText(line[1])));
  Door.LocalMode = Door.ComPort == 0;
  Door.BaudRate = ParseNumber(line[5]);
  SetUserName(SplitName(line[10], true));
  Door.SecurityLevel = static_cast<uint16_t>(ParseNumber(line[15]));
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(line[19]));
  if (line[20] == "GR")
    Door.GraphicsMode = kGraphicsAnsi;
  else if (line[20] == "RIP")
    Door.GraphicsMode = kGraphicsRip;
  else
    Door.GraphicsMode = kGraphicsAscii;
}

}  // namespace korvex
