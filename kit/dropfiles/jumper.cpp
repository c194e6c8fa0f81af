// JUMPER.DAT (2AM BBS).
#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace korvex {

void ReadJumper() {
  // The file carries no security level.
  Door.LocalMode = false;
  Door.SecurityLevel = 0;
  const std::vector<std::string> line =
      ReadDropLines("Opening JUMPER.DAT", "JUMPER.DAT", "Cannot open JUMPER.DAT", 16);

  // The names stand on lines of their own and are taken whole: "Mary Ann" stays one first name.
  Door.UserFirstName = line[5];
  Door.UserLastName = line[6];
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(line[8]));
  Door.ComPort = static_cast<uint8_t>(ParseNumber(line[9]));
  if (Door.ComPort == 0) Door.LocalMode = true;
  Door.BaudRate = ParseNumber(line[10]);
  if (Door.BaudRate == 0) Door.LocalMode = true;

  // Line 15 is the level below ANSI, line 16 ANSI itself, which wins.
  const std::string& below = line[15];
  const std::string& ansi = line[16];
  Door.GraphicsMode = kGraphicsAscii;
  if (below == "TRUE" && ansi == "FALSE") Door.GraphicsMode = kGraphicsBelowAnsi;
  if (ansi == "TRUE") Door.GraphicsMode = kGraphicsAnsi;
}

}  // namespace korvex
