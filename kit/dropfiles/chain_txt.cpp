// CHAIN.TXT (WWIV). The only drop file that also names the board and its sysop.
#include "kit/dropfiles/drop_file.h"
#include "kit/state/door_state.h"

namespace korvex {

namespace {

// Line 16 holds the seconds left as WWIV prints a float ("3600.00"), with a decimal comma
// ("3600,00") where the BBS runs with such a locale. Whole minutes, with the fraction of a second
// ignored; a negative or unreadable value leaves no time. Minutes that do not fit the signed
// 16-bit field are held at its top instead of wrapping below zero.
int16_t ChainMinutesLeft(std::string_view line) {
  size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  const size_t digitsStart = at;
  int64_t seconds = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
    if (seconds < 60LL * 32767) seconds = seconds * 10 + (line[at] - '0');
  if (at == digitsStart) return 0;
  if (at < line.size() && (line[at] == '.' || line[at] == ',')) {
    ++at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
      ++at;
  }
  while (at < line.size() && line[at] == ' ')
    ++at;
  if (at != line.size()) return 0;
  const int64_t minutes = seconds / 60;
  return static_cast<int16_t>(minutes > 32767 ? 32767 : minutes);
}

}  // namespace

void ReadChainTxt() {
  const std::vector<std::string> line = ReadDropLines("Opening file \"Chain.txt\"", "chain.txt",
                                                      "Error in opening \"Chain.txt\"", 23);

  SetUserName(SplitName(line[2]));
  Door.SecurityLevel = static_cast<uint16_t>(ParseNumber(line[11]));
  Door.GraphicsMode = line[14] == "0" ? kGraphicsAscii : kGraphicsAnsi;
  Door.LocalMode = line[15] == "0";
  Door.TimeLeft = ChainMinutesLeft(line[16]);
  Door.BaudRate = ParseNumber(line[20]);
  Door.ComPort = static_cast<uint8_t>(ParseNumber(line[21]));
  Door.BbsName = line[22];
  const NameParts sysop = SplitName(line[23]);
  Door.SysopFirstName = sysop.first;
  Door.SysopLastName = sysop.last;
}

}  // namespace korvex
