// DOOR32.SYS: the eleven-line drop file of the BBSes that hand a door their caller's socket
// (Mystic, Synchronet, WWIV 5, Talisman, ENiGMA and others).
//
//   1 comm type: 0 local, 1 serial, 2 telnet socket    7 the user's handle
//   2 comm or socket handle                            8 security level
//   3 baud rate                                        9 minutes left
//   4 BBS software name and version                   10 emulation: 0 ASCII, 1 ANSI, 2 Avatar,
//   5 user record number                                  3 RIP, 4 Max Graphics
//   6 the user's real name                            11 node number
#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace {

enum CommType : int32_t { kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2 };

// Avatar and Max Graphics terminals understand ANSI; the door draws nothing more for them.
uint8_t Door32Graphics(int32_t emulation) {
  switch (emulation) {
    case 1:  // ANSI
    case 2:  // Avatar
    case 4:  // Max Graphics
      return kGraphicsAnsi;
    case 3:
      return kGraphicsRip;
    default:  // 0 ASCII, and what we do not know
      return kGraphicsAscii;
  }
}

bool Blank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

void ReadDoor32Sys() {
  const std::vector<std::string> line =
      ReadDropLines("Opening \"DOOR32.SYS\".", "DOOR32.SYS", "Cannot load DOOR32.SYS", 11);

  // A serial handle means nothing on Linux: COM1 is whatever the sysop wired it to. A comm type
  // we do not know is taken the same way.
  const int32_t comm = ParseNumber(line[1]);
  Door.LocalMode = comm == kCommLocal;
  Door.ComPort = Door.LocalMode ? 0 : 1;
  if (comm == kCommTelnet) {
    Door.LineHandleGiven = true;
    Door.LineHandle = ParseNumber(line[2]);
  }
  Door.BaudRate = ParseNumber(line[3]);
  // Some boards leave the real name empty and know their callers by handle alone.
  SetUserName(SplitName(Blank(line[6]) ? line[7] : line[6], true));
  Door.SecurityLevel = static_cast<uint16_t>(ParseNumber(line[8]));
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(line[9]));
  Door.GraphicsMode = Door32Graphics(ParseNumber(line[10]));
  Door.NodeNumber = static_cast<uint8_t>(ParseNumber(line[11]));
}
