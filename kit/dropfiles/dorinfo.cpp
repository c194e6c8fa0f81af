// DORINFOn.DEF (QuickBBS, RemoteAccess, RBBS-PC and many others), n the node number.
#include <string>

#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace korvex {

namespace {

// Line 5 is "2400 BAUD,N,8,1": the speed is what stands before the word BAUD, less the one
// character before it. Some boards write the bare speed ("57600"); without BAUD the speed text
// is the whole line without its outer blanks.
std::string DorinfoSpeedText(const std::string& line) {
  const std::string upper = UpperText(line);
  const size_t baud = upper.find("BAUD");
  std::string text;
  if (baud == std::string::npos) {
    const size_t from = upper.find_first_not_of(' ');
    if (from != std::string::npos)
      text = upper.substr(from, upper.find_last_not_of(' ') - from + 1);
    return text;
  }
  // "n := position (from 1) of BAUD, minus 2" characters, i.e. baud - 1 of them.
  if (baud >= 2) text = upper.substr(0, baud - 1);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

// Lines 10 to 12: one leading space and every trailing space off.
std::string DorinfoTrim(std::string line) {
  if (!line.empty() && line[0] == ' ') line.erase(0, 1);
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line;
}

}  // namespace

void ReadDorinfo() {
  if (Door.BbsType == kBbsQuick) Door.DorinfoGraphicsShift = true;
  const std::string fileName = "DORINFO" + std::to_string(Door.NodeNumber) + ".DEF";
  // No progress line for this format; the message names the file but not the path.
  const std::vector<std::string> line = ReadDropLines("", fileName, "Can't open " + fileName, 12);
  Door.LocalMode = false;

  Door.ComPort = static_cast<uint8_t>(ComLinePort(line[4]));
  if (Door.ComPort == 0) Door.LocalMode = true;

  const std::string speedText = DorinfoSpeedText(line[5]);
  Door.BaudRate = ParseNumber(speedText);
  if (speedText == "LOCA" || speedText == "LOCAL" || Door.BaudRate == 0) Door.LocalMode = true;

  Door.UserFirstName = line[7];
  Door.UserLastName = line[8];
  int32_t graphics = ParseNumber(DorinfoTrim(line[10])) + 1;
  if (Door.DorinfoGraphicsShift) ++graphics;
  Door.GraphicsMode = static_cast<uint8_t>(graphics);
  Door.SecurityLevel = static_cast<uint16_t>(ParseNumber(DorinfoTrim(line[11])));
  Door.TimeLeft = static_cast<int16_t>(ParseNumber(DorinfoTrim(line[12])));

  Door.UserFirstName = UpperText(Door.UserFirstName.view());
  Door.UserLastName = UpperText(Door.UserLastName.view());
}

}  // namespace korvex
