// DOOR32.SYS: the eleven-line drop file of the BBSes that hand a door their caller's socket
// (Mystic, Synchronet, WWIV 5, Talisman, ENiGMA and others).
//
//   1 comm type: 0 local, 1 serial, 2 telnet socket    7 the user's handle
//   2 comm or socket handle                            8 security level
//   3 baud rate                                        9 minutes left
//   4 BBS software name and version                   10 emulation: 0 ASCII, 1 ANSI, 2 Avatar,
//   5 user record number                                  3 RIP, 4 Max Graphics
//   6 the user's real name                            11 node number
#include <string>

#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"
#include "pc/host/log.h"
#include "pc/machine/dos.h"
#include "pc/machine/wiring.h"

namespace korvex {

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

constexpr int32_t kHighestNode = 255;

// A line the door was started with: /H (the wrapper's --socket), or a wiring the sysop named
// for COM1 (KORVEX_COM1, the wrapper's --stdio and --connect).
bool LineNamedAtStart() {
  if (Door.LineHandleGiven) return true;
  const pc::WiredLine* line = pc::ComLine(1);
  return line != nullptr && line->Named();
}

}  // namespace

void ReadDoor32Sys() {
  const std::vector<std::string> line =
      ReadDropLines("Opening \"DOOR32.SYS\".", "DOOR32.SYS", "Cannot load DOOR32.SYS", 11);

  // A serial handle means nothing on Linux: COM1 is whatever the sysop wired it to. A comm type
  // we do not know is taken the same way. Comm type 0 is a local call only when the door was
  // started with no line of its own: Synchronet's Standard I/O mode writes 0 (and handle -1) for
  // a caller on standard input and output, WWIV on Linux writes 0 with the caller's socket on
  // line 2, and the line they start the door with is where the caller is.
  const int32_t comm = ParseNumber(line[1]);
  Door.LocalMode = comm == kCommLocal && !LineNamedAtStart();
  Door.ComPort = Door.LocalMode ? 0 : 1;
  // The socket /H names wins over the file's. A handle below 0 is no descriptor: ENiGMA writes
  // -1, its door being on standard input and output or connecting to a port ENiGMA listens on.
  if (comm == kCommTelnet && !Door.LineHandleGiven) {
    const int32_t handle = ParseNumber(line[2]);
    if (handle >= 0) {
      Door.LineHandleGiven = true;
      Door.LineHandle = handle;
    } else if (pc::ComLine(1) == nullptr) {
      pc::TellSysop("COM1: DOOR32.SYS names no line (handle " + std::to_string(handle) +
                    "): start the door with --stdio or --connect");
    }
  }
  Door.BaudRate = ParseNumber(line[3]);
  // Some boards leave the real name empty and know their callers by handle alone.
  SetUserName(SplitName(Blank(line[6]) ? line[7] : line[6], true));
  Door.SecurityLevel = static_cast<uint16_t>(ParseNumber(line[8]));
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(line[9]));
  Door.GraphicsMode = Door32Graphics(ParseNumber(line[10]));
  // A node past 255 would be another node's number in the door's byte (256 is node 0, 99999
  // node 159), sharing its watch socket and its log lines.
  const int32_t node = ParseNumber(line[11]);
  if (node < 0 || node > kHighestNode)
    DropFileError("DOOR32.SYS names node " + std::to_string(node) + ", and a node is 1 to 255");
  Door.NodeNumber = static_cast<uint8_t>(node);
}

}  // namespace korvex
